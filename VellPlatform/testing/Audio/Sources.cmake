# FaultyAudioFiles fails on demand around the real PCM files of the backend.
vell_platform_fakes(Audio DEPS VellPlatformAudio
  SOURCES FakeAudioCapture.cpp FakeAudioInputActivity.cpp FaultyAudioFiles.cpp)
