vell_sources(VellModelStore AvailabilityRegistry.cpp)
vell_test_sources(VellModelStore ../tests/Registry/AvailabilityRegistryTests.cpp)
