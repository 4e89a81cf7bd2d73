vell_sources(VellQwenRuntime QwenTimestampCorrection.cpp QwenForcedAligner.cpp)
vell_test_sources(VellQwenRuntime ../tests/ForcedAligner/QwenTimestampCorrectionTests.cpp
  ../tests/ForcedAligner/QwenForcedAlignerTests.cpp)
