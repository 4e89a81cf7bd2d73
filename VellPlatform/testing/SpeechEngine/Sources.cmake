# Header-only fakes: FakeAudioSampleRateConverter.hpp, FakeSpeechEngine.hpp.
vell_platform_fakes(SpeechEngine)
