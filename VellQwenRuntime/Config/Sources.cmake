vell_sources(VellQwenRuntime TextDecoderConfig.cpp AudioEncoderConfig.cpp Qwen3ASRConfig.cpp)
vell_test_sources(VellQwenRuntime ../tests/Config/ModelConfigurationTests.cpp)
