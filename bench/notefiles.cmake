vell_add_benchmark(NoteFilesBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/NoteFilesBench.cpp DEPS VellStorage)
