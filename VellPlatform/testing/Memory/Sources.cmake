# Header-only fake: FakePhysicalMemory.hpp.
