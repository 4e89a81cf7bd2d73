vell_add_benchmark(StorageBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/storage/StorageBench.cpp
  DEPS VellStorage)
