vell_sources(VellModelStore ModelStorePaths.cpp)
vell_test_sources(VellModelStore ../tests/Paths/ModelStorePathsTests.cpp)
