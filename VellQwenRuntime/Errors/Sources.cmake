vell_sources(VellQwenRuntime QwenFailureClassification.cpp)
vell_test_sources(VellQwenRuntime ../tests/Errors/QwenFailureClassificationTests.cpp)
