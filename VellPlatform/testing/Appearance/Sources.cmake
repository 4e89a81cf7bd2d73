# Header-only fake: FakeAppearance.hpp.
vell_platform_fakes(Appearance)
