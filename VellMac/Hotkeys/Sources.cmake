# Global hot keys: the key map, the registry and the manager are plain C++ over the platform's
# global keys (the application wires the X11 backend, VellPlatformGlobalHotkeys).
vell_sources(VellMac HotkeyKeyMap.cpp HotkeyRegistry.cpp HotkeyManager.cpp)
vell_test_sources(VellMac tests/HotkeyTests.cpp)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformGlobalHotkeysTesting)
endif()
