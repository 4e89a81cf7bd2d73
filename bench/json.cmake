vell_add_benchmark(JSONBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/JSONBench.cpp DEPS VellCore)
