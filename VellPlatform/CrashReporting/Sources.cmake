pkg_check_modules(Curl REQUIRED IMPORTED_TARGET libcurl)
vell_sources(VellPlatform CurlNetworkSession.cpp LinuxCrashReporter.cpp FatalSignalRecorder.cpp
  CrashReportEventJSON.cpp)
target_link_libraries(VellPlatform PRIVATE PkgConfig::Curl)
if(VELL_BUILD_TESTS)
  pkg_check_modules(CppHttplib REQUIRED IMPORTED_TARGET cpp-httplib)
  target_link_libraries(VellPlatformTests PRIVATE PkgConfig::CppHttplib)
endif()
vell_test_sources(VellPlatform
  ../tests/CrashReporting/CurlNetworkSessionTests.cpp
  ../tests/CrashReporting/LinuxCrashReporterTests.cpp)
