vell_sources(VellAudio
  CaptureClock.cpp
  CapturedPCMFramePump.cpp
  PCMFrameExtractor.cpp)
vell_test_sources(VellAudio
  ../tests/Capture/CaptureClockTests.cpp
  ../tests/Capture/CapturedPCMFramePumpTests.cpp
  ../tests/Capture/PCMFrameExtractorTests.cpp)
