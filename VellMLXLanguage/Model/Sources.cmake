vell_sources(VellMLXLanguage LanguageModelConfiguration.cpp LanguageModel.cpp LanguageModelContainer.cpp)
vell_test_sources(VellMLXLanguage ../tests/Model/LanguageModelTests.cpp)
