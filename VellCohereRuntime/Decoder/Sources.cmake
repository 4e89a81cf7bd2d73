vell_sources(VellCohereRuntime TransformerDecoder.cpp)
vell_test_sources(VellCohereRuntime ../tests/Decoder/TransformerDecoderTests.cpp)
