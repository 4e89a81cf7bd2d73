target_sources(VellPlatformTesting PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FakeFileLocations.cpp)
