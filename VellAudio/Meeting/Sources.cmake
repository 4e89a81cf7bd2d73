vell_sources(VellAudio
  MicrophoneFileCapture.cpp)
vell_test_sources(VellAudio
  ../tests/Meeting/MicrophoneFileCaptureTests.cpp)
