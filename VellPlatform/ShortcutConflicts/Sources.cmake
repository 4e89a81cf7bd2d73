# The desktop's keybinding settings (GNOME through the gsettings tool, KDE's shortcuts file).
vell_platform_backend(ShortcutConflicts)
vell_sources(VellPlatformShortcutConflicts DesktopKeybindings.cpp)
vell_test_sources(VellPlatform ../tests/ShortcutConflicts/DesktopKeybindingsTests.cpp)
