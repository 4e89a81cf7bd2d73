# Header-only fake: FakePlatformLog.hpp.
