find_package(Qt6 REQUIRED COMPONENTS Gui)
vell_platform_backend(Clipboard PRIVATE_DEPS Qt6::Gui)
vell_sources(VellPlatformClipboard QtClipboard.cpp)
