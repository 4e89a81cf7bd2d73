vell_sources(VellMLXLanguage CleanupText.cpp S1CleanupEngine.cpp)
vell_test_sources(VellMLXLanguage ../tests/Cleanup/CleanupTextTests.cpp
  ../tests/Cleanup/S1CleanupEngineTests.cpp)
