vell_add_benchmark(DictationBench SOURCES DictationBench.cpp DEPS VellCore)
