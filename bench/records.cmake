vell_add_benchmark(RecordsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordsBench.cpp DEPS VellCore)
