vell_sources(VellLocalASR SileroVADEngine.cpp)
vell_test_sources(VellLocalASR ../tests/VoiceActivity/SileroVADEngineTests.cpp)
