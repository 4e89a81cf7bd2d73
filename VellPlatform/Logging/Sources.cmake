pkg_check_modules(Systemd REQUIRED IMPORTED_TARGET libsystemd)
vell_platform_backend(Logging PRIVATE_DEPS PkgConfig::Systemd)
vell_sources(VellPlatformLogging JournalPlatformLog.cpp)
vell_test_sources(VellPlatform ../tests/Logging/JournalPlatformLogTests.cpp)
