vell_sources(VellModelStore PreparationSummary.cpp)
vell_test_sources(VellModelStore ../tests/Summary/PreparationSummaryTests.cpp)
