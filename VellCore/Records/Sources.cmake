vell_sources(VellCore
  DictionaryReplacement.cpp
  DictionaryTerm.cpp
  Identifiers.cpp)
vell_test_sources(VellCore
  ../tests/Records/DictionaryTermTests.cpp
  ../tests/Records/IdentifiersTests.cpp)
