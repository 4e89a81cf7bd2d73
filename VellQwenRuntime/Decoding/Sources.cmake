vell_sources(VellQwenRuntime ASRModelSize.cpp Qwen3DecodingOptions.cpp)
vell_test_sources(VellQwenRuntime ../tests/Decoding/DecodingOptionsTests.cpp)
