vell_sources(VellQwenRuntime WeightLoadingError.cpp QuantizedWeightMismatch.cpp QwenAlignmentError.cpp FeedForward.cpp CommonWeightLoader.cpp
  WeightLoader.cpp)
vell_test_sources(VellQwenRuntime ../tests/WeightLoading/CommonWeightLoaderTests.cpp
  ../tests/WeightLoading/WeightLoaderTests.cpp)
