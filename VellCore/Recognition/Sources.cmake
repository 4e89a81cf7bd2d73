vell_sources(VellCore
  LiveRecognitionProfile.cpp
  SpeechChunkingConfiguration.cpp)
vell_test_sources(VellCore
  ../tests/Recognition/LiveRecognitionProfileTests.cpp)
