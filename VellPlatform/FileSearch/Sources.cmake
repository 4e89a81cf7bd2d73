vell_platform_backend(FileSearch)
vell_sources(VellPlatformFileSearch LinuxFileWalker.cpp)
vell_test_sources(VellPlatform ../tests/FileSearch/LinuxFileWalkerTests.cpp)
