vell_sources(VellCore
  StreamingVoiceActivityResult.cpp
  VoiceActivityResult.cpp)
vell_test_sources(VellCore
  ../tests/VoiceActivity/VoiceActivityRecordsTests.cpp)
