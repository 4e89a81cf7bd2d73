vell_sources(VellAudio
  AudioInputActivityMonitor.cpp)
vell_test_sources(VellAudio
  ../tests/InputActivity/AudioInputActivityMonitorTests.cpp)
