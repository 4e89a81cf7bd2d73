vell_sources(VellCore
  DictationCleanupRequest.cpp)
vell_test_sources(VellCore
  ../tests/DictationCleanup/DictationCleanupRequestTests.cpp)
