vell_sources(VellAudio
  SystemAudioRoutes.cpp)
vell_test_sources(VellAudio
  ../tests/Routes/SystemAudioRoutesTests.cpp)
