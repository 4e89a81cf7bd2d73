vell_sources(VellAudio
  EnergyVoiceActivityDetector.cpp)
vell_test_sources(VellAudio
  ../tests/Speech/EnergyVoiceActivityDetectorTests.cpp)
