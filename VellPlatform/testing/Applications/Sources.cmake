# Header-only fake: FakeApplicationDirectory.hpp.
vell_platform_fakes(Applications)
