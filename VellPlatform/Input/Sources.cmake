pkg_check_modules(XInput REQUIRED IMPORTED_TARGET x11 xtst xcb xkbcommon xkbcommon-x11)
vell_platform_backend(Input PRIVATE_DEPS PkgConfig::XInput)
vell_sources(VellPlatformInput X11KeyboardInput.cpp)
