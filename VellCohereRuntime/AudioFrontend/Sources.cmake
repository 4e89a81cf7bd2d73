vell_sources(VellCohereRuntime CohereAudioFrontend.cpp)
vell_test_sources(VellCohereRuntime ../tests/AudioFrontend/CohereAudioFrontendTests.cpp)
