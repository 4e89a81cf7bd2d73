vell_sources(VellAudio
  AudioInputDeviceCatalog.cpp)
vell_test_sources(VellAudio
  ../tests/Devices/AudioInputDeviceCatalogTests.cpp)
