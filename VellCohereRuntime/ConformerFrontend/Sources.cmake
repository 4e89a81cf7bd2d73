vell_sources(VellCohereRuntime ConformerEncoder.cpp)
vell_test_sources(VellCohereRuntime ../tests/ConformerFrontend/ConformerEncoderTests.cpp)
