vell_sources(VellQwenRuntime Qwen3ASRModel.cpp HostSampling.cpp Qwen3ASRRecognitionError.cpp)
vell_test_sources(VellQwenRuntime ../tests/Transcription/HostSamplingTests.cpp
  ../tests/Transcription/Qwen3ASRModelTests.cpp)
