# The Diagnostics window: what it shows is plain C++ in the application library; the window is
# a widget in VellMacUI.
vell_sources(VellMac DiagnosticsPresentation.cpp AppDiagnosticsFacts.cpp)
vell_test_sources(VellMac tests/DiagnosticsPresentationTests.cpp)
target_sources(VellMacUI PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DiagnosticsWindow.cpp)
if(VELL_BUILD_TESTS)
  target_sources(VellMacUITests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/DiagnosticsWindowTests.cpp)
endif()
