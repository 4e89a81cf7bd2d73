# Launch-time pieces of the application: the crash-diagnostics consent binding and launch at
# login (plain logic, in VellMac), and the packaged-resource self-test (Qt, in VellMacUI).
vell_sources(VellMac CrashDiagnosticsConsentBinding.cpp LaunchAtLoginCenter.cpp)
vell_test_sources(VellMac tests/CrashDiagnosticsConsentBindingTests.cpp
  tests/LaunchAtLoginCenterTests.cpp)
target_link_libraries(VellMac PUBLIC VellCrashDiagnostics)
target_sources(VellMacUI PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PackagedResourceCheck.cpp)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformLaunchAtLogin
    VellPlatformLaunchAtLoginTesting VellCoreTesting)
  target_sources(VellMacUITests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/PackagedResourceCheckTests.cpp)
endif()
