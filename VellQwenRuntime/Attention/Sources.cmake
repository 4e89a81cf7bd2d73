vell_sources(VellQwenRuntime SDPA.cpp)
vell_test_sources(VellQwenRuntime ../tests/Attention/SDPATests.cpp)
