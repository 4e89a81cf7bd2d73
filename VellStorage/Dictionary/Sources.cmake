vell_sources(VellStorage SQLiteStoreDictionary.cpp)
vell_test_sources(VellStorage ../tests/Dictionary/DictionaryStoreTests.cpp)
