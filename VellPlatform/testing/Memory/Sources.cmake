# Header-only fake: FakePhysicalMemory.hpp.
vell_platform_fakes(Memory)
