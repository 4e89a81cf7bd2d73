# Fakes of the platform facilities, header-only where they can be.
target_sources(VellPlatformTesting PRIVATE ${CMAKE_CURRENT_LIST_DIR}/FakeFileLocations.cpp)
