vell_sources(VellMLXLanguage LanguageModelConfiguration.cpp LanguageModel.cpp LanguageModelContainer.cpp
  MiniCPMLanguageModel.cpp)
vell_test_sources(VellMLXLanguage ../tests/Model/LanguageModelTests.cpp)
