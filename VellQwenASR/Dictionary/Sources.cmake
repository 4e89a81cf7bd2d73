vell_sources(VellQwenASR QwenDictionaryContext.cpp)
vell_test_sources(VellQwenASR ../tests/Dictionary/QwenDictionaryContextTests.cpp)
