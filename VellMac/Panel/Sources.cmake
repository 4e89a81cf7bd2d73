# The floating panel: its controller, presentation and launcher hosting are plain C++ over the
# app model (VellMac); the panel window, its content window and views are widgets (VellMacUI).
vell_sources(VellMac LauncherHosting.cpp HUDPanelController.cpp HUDViewRules.cpp)
vell_test_sources(VellMac tests/HUDPanelControllerTests.cpp tests/HUDViewRulesTests.cpp)
target_sources(VellMacUI PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HUDNoticeCard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HUDView.cpp ${CMAKE_CURRENT_LIST_DIR}/FloatingPanel.cpp)
if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/PanelWidgetTests.cpp)
  target_link_libraries(VellMacUITests PRIVATE VellPlatformFloatingWindowsTesting
    VellPlatformGlobalHotkeysTesting)
endif()

# The desktop test: the real X11 keys and panel window on a private headless X11 desktop, which
# run-with-desktop starts and stops around it.
if(VELL_BUILD_TESTS)
  pkg_check_modules(PanelDesktopX11 REQUIRED IMPORTED_TARGET x11 xtst)
  add_executable(VellPanelDesktopTests
    ${CMAKE_CURRENT_LIST_DIR}/tests/desktop/PanelHotkeyDesktopTests.cpp)
  target_link_libraries(VellPanelDesktopTests PRIVATE VellMacUI VellPlatformGlobalHotkeys
    VellPlatformFloatingWindows PkgConfig::PanelDesktopX11 GTest::gtest GTest::gtest_main)
  add_test(NAME VellPanelDesktopTests
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-with-desktop $<TARGET_FILE:VellPanelDesktopTests>)
  set_tests_properties(VellPanelDesktopTests PROPERTIES LABELS VellMac SKIP_RETURN_CODE 77
    TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=xcb)
endif()
