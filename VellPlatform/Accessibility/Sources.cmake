pkg_check_modules(Atspi REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0 gio-2.0)
vell_platform_backend(Accessibility PRIVATE_DEPS PkgConfig::Atspi)
vell_sources(VellPlatformAccessibility AtspiAccessibility.cpp)
vell_test_sources(VellPlatform ../tests/Accessibility/AtspiAccessibleTreeTests.cpp)
