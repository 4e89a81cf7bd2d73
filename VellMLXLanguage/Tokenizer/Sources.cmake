vell_sources(VellMLXLanguage LanguageTokenizer.cpp LocalLanguageTokenizerLoader.cpp)
vell_test_sources(VellMLXLanguage ../tests/Tokenizer/LanguageTokenizerTests.cpp)
