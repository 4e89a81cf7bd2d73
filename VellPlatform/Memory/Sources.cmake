vell_sources(VellPlatform PhysicalMemory.cpp)
vell_test_sources(VellPlatform ../tests/Memory/PhysicalMemoryTests.cpp)
