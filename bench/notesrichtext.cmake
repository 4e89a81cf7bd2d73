vell_add_benchmark(NotesRichTextBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/NotesRichTextBench.cpp DEPS VellCore)
