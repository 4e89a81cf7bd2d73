vell_sources(VellQwenRuntime PreQuantizedEmbedding.cpp QuantizedTextDecoder.cpp)
vell_test_sources(VellQwenRuntime ../tests/QuantizedTextDecoder/TinyDecoder.cpp
  ../tests/QuantizedTextDecoder/QuantizedTextDecoderTests.cpp)
