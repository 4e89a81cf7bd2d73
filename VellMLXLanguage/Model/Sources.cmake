vell_sources(VellMLXLanguage LanguageModelConfiguration.cpp LanguageModel.cpp)
vell_test_sources(VellMLXLanguage ../tests/Model/LanguageModelTests.cpp)
