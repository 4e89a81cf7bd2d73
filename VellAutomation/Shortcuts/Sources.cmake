vell_sources(VellAutomation LauncherShortcuts.cpp)
vell_test_sources(VellAutomation ../tests/Shortcuts/LauncherShortcutsTests.cpp)
