vell_sources(VellMLXLanguage LogitSampler.cpp TokenIterator.cpp StreamingDetokenizer.cpp)
vell_test_sources(VellMLXLanguage ../tests/Generation/GenerationTests.cpp)
