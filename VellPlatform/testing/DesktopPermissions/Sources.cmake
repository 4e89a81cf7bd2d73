# Header-only fake: FakeDesktopPermissions.hpp.
vell_platform_fakes(DesktopPermissions)
