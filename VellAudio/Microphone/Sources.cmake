vell_sources(VellAudio
  CaptureQueue.cpp
  MicrophoneReleaseFence.cpp
  MicrophoneSampleObserverGate.cpp
  StreamMicrophoneBackend.cpp)
vell_test_sources(VellAudio
  ../tests/Microphone/StreamMicrophoneBackendTests.cpp)
