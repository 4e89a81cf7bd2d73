vell_sources(VellStorage AppSupportPaths.cpp)
vell_test_sources(VellStorage ../tests/Folders/AppSupportPathsTests.cpp)
