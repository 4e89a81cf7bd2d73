# Launch-time pieces of the application: the crash-diagnostics consent binding and launch at
# login (plain logic, in VellMac), and the packaged-resource self-test (Qt, in VellMacUI).
vell_sources(VellMac CrashDiagnosticsConsentBinding.cpp LaunchAtLoginCenter.cpp)
vell_test_sources(VellMac tests/CrashDiagnosticsConsentBindingTests.cpp
  tests/LaunchAtLoginCenterTests.cpp)
target_link_libraries(VellMac PUBLIC VellCrashDiagnostics)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellMacTests PRIVATE VellPlatformLaunchAtLogin
    VellPlatformLaunchAtLoginTesting VellCoreTesting)
endif()
