# The one libcurl client of the process; every HTTP transfer of the system runs on it.
pkg_check_modules(Curl REQUIRED IMPORTED_TARGET libcurl)
vell_platform_backend(Network PRIVATE_DEPS PkgConfig::Curl Threads::Threads)
vell_sources(VellPlatformNetwork CurlClient.cpp)
vell_test_sources(VellPlatform ../tests/Network/CurlClientTests.cpp)
