# Header-only fake: FakeSystemShortcuts.hpp.
vell_platform_fakes(ShortcutConflicts)
