vell_sources(VellScreenContext ScreenContextRecords.cpp)
vell_test_sources(VellScreenContext ../tests/Records/ScreenContextRecordsTests.cpp)
