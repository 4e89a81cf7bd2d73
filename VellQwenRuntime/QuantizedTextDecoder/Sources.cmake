vell_sources(VellQwenRuntime PreQuantizedEmbedding.cpp QuantizedTextDecoder.cpp GreedyDecodeSession.cpp)
vell_test_sources(VellQwenRuntime ../tests/QuantizedTextDecoder/QuantizedTextDecoderTests.cpp
                  ../tests/QuantizedTextDecoder/GreedyDecodeSessionTests.cpp)
