vell_sources(VellCrashDiagnostics CrashDiagnosticsEventScrubber.cpp RetiringDiagnosticsSession.cpp
  ReportFileManager.cpp CrashReportingClient.cpp)
vell_test_sources(VellCrashDiagnostics ../tests/CrashDiagnosticsEventScrubberTests.cpp
  ../tests/RetiringDiagnosticsSessionTests.cpp ../tests/CrashReportingClientTests.cpp)
if(VELL_BUILD_TESTS)
  pkg_check_modules(CppHttplib REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(VellCrashDiagnosticsTests PRIVATE VellPlatformCrashReporting
    VellPlatformCrashReportingTesting PkgConfig::CppHttplib)
endif()
