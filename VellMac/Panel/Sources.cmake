# The floating panel: its controller, presentation and launcher hosting are plain C++ over the
# app model (VellMac); the panel window, its content window and views are widgets (VellMacUI).
vell_sources(VellMac LauncherHosting.cpp HUDPanelController.cpp HUDViewRules.cpp)
vell_test_sources(VellMac tests/HUDPanelControllerTests.cpp tests/HUDViewRulesTests.cpp)
