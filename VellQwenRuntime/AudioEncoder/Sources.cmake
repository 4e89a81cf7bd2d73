vell_sources(VellQwenRuntime Qwen3AudioEncoderConfig.cpp AudioSelfAttention.cpp AudioEncoderLayer.cpp
  Qwen3AudioEncoder.cpp)
vell_test_sources(VellQwenRuntime ../tests/AudioEncoder/Qwen3AudioEncoderTests.cpp)
