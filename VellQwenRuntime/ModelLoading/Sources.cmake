vell_sources(VellQwenRuntime ClearParameters.cpp Qwen3ASRLoadError.cpp Qwen3ASRModelLoading.cpp)
vell_test_sources(VellQwenRuntime ../tests/ModelLoading/Qwen3ASRModelLoadingTests.cpp)
