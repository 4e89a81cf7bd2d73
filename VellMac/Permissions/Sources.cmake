# The permissions as this desktop has them: the sound-source probe kept off the main thread and
# the live permission client over it and the desktop's accessibility bus.
vell_sources(VellMac SoundSourceProbe.cpp LivePermissionClient.cpp)
vell_test_sources(VellMac tests/LivePermissionClientTests.cpp)
