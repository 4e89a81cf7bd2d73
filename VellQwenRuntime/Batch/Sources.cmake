vell_sources(VellQwenRuntime Qwen3ASRModelBatch.cpp)
vell_test_sources(VellQwenRuntime ../tests/Batch/Qwen3ASRModelBatchTests.cpp)
