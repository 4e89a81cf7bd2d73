pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
vell_platform_backend(Windows PRIVATE_DEPS PkgConfig::X11)
vell_sources(VellPlatformWindows X11FrontmostApplication.cpp X11WindowList.cpp)
