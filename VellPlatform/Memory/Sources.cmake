vell_platform_backend(Memory)
vell_sources(VellPlatformMemory PhysicalMemory.cpp)
vell_test_sources(VellPlatform ../tests/Memory/PhysicalMemoryTests.cpp)
