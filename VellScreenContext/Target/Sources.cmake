vell_sources(VellScreenContext FrontmostWindowTarget.cpp)
vell_test_sources(VellScreenContext ../tests/Target/FrontmostWindowTargetTests.cpp)
