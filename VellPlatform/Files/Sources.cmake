vell_platform_backend(Files)
vell_sources(VellPlatformFiles FileLocations.cpp)
vell_test_sources(VellPlatform ../tests/Files/FileLocationsTests.cpp)
