vell_sources(VellCrashDiagnostics
  DiagnosticRateLimiter.cpp CrashDiagnosticsConfiguration.cpp CrashDiagnosticsController.cpp
  ApplicationCrashDiagnostics.cpp)
vell_test_sources(VellCrashDiagnostics
  ../tests/DiagnosticRateLimiterTests.cpp
  ../tests/CrashDiagnosticsConfigurationTests.cpp
  ../tests/CrashDiagnosticsControllerTests.cpp)
