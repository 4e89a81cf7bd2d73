vell_sources(VellAudio
  DictationCheckpointWriter.cpp
  MicrophoneRecorder.cpp)
vell_test_sources(VellAudio
  ../tests/Dictation/DictationCheckpointWriterTests.cpp
  ../tests/Dictation/MicrophoneRecorderTests.cpp)
