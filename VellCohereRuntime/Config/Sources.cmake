vell_sources(VellCohereRuntime CohereTranscribeConfig.cpp)
vell_test_sources(VellCohereRuntime ../tests/Config/CohereTranscribeConfigTests.cpp)
