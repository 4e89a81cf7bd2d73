# Header-only fake: FakeLoginItem.hpp.
vell_platform_fakes(LaunchAtLogin)
