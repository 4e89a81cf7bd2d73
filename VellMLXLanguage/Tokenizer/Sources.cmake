vell_sources(VellMLXLanguage LanguageTokenizer.cpp)
vell_test_sources(VellMLXLanguage ../tests/Tokenizer/LanguageTokenizerTests.cpp)
