vell_sources(VellPlatform FileLocations.cpp)
vell_test_sources(VellPlatform ../tests/Files/FileLocationsTests.cpp)
