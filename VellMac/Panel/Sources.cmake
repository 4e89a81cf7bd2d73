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
