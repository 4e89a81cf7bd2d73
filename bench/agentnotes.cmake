# The helper program's note search and reading through the read-only store, over the storage
# benchmarks' 10,000-note library.
vell_add_benchmark(AgentNotesBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/AgentNotesBench.cpp
  DEPS VellStorage)
