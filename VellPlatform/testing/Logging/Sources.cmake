# Header-only fake: FakePlatformLog.hpp.
vell_platform_fakes(Logging)
