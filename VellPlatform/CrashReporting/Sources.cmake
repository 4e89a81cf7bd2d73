# The interface's one piece of code: the task an invalidated session hands out.
vell_sources(VellPlatform NetworkSession.cpp)
# Uploads go through the shared HTTP client of the network backend.
vell_platform_backend(CrashReporting DEPS VellPlatformNetwork)
vell_sources(VellPlatformCrashReporting CurlNetworkSession.cpp LinuxCrashReporter.cpp
  FatalSignalRecorder.cpp CrashReportEventJSON.cpp)
if(VELL_BUILD_TESTS)
  pkg_check_modules(CppHttplib REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(VellPlatformTests PRIVATE PkgConfig::CppHttplib)
endif()
vell_test_sources(VellPlatform
  ../tests/CrashReporting/CurlNetworkSessionTests.cpp
  ../tests/CrashReporting/LinuxCrashReporterTests.cpp)
