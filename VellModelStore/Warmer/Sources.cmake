vell_sources(VellModelStore ModelWarmer.cpp)
vell_test_sources(VellModelStore ../tests/Warmer/ModelWarmerTests.cpp)
