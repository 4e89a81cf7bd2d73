vell_platform_backend(Memory)
vell_sources(VellPlatformMemory PhysicalMemory.cpp LinuxMemoryPressure.cpp)
vell_test_sources(VellPlatform ../tests/Memory/PhysicalMemoryTests.cpp
  ../tests/Memory/MemoryPressureTests.cpp)
