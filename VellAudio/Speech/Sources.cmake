vell_sources(VellAudio
  EnergyVoiceActivityDetector.cpp
  LocalSpeechAudioChunkReader.cpp
  SpeechAudioStreamDecoder.cpp)
vell_test_sources(VellAudio
  ../tests/Speech/EnergyVoiceActivityDetectorTests.cpp
  ../tests/Speech/LocalSpeechAudioChunkReaderTests.cpp)
