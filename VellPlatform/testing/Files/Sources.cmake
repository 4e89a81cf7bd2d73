vell_platform_fakes(Files SOURCES FakeFileLocations.cpp)
