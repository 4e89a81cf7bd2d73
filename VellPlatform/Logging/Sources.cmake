pkg_check_modules(Systemd REQUIRED IMPORTED_TARGET libsystemd)
vell_sources(VellPlatform JournalPlatformLog.cpp)
target_link_libraries(VellPlatform PRIVATE PkgConfig::Systemd)
vell_test_sources(VellPlatform ../tests/Logging/JournalPlatformLogTests.cpp)
