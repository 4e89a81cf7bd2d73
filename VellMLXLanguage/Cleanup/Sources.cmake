vell_sources(VellMLXLanguage CleanupText.cpp)
vell_test_sources(VellMLXLanguage ../tests/Cleanup/CleanupTextTests.cpp)
