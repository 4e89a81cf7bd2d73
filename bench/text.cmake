vell_add_benchmark(TextBenchmarks SOURCES TextBenchmarks.cpp DEPS VellCore)
