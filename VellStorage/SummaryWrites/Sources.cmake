vell_sources(VellStorage SummaryFileWrites.cpp)
vell_test_sources(VellStorage ../tests/SummaryWrites/SummaryFileWritesTests.cpp)
