vell_sources(VellMLXLanguage LanguageModelResidency.cpp)
vell_test_sources(VellMLXLanguage ../tests/Residency/LanguageModelResidencyTests.cpp)
