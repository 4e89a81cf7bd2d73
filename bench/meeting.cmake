vell_add_benchmark(MeetingTranscriptBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeetingTranscriptBench.cpp DEPS VellCore)
