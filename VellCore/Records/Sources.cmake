vell_sources(VellCore
  Identifiers.cpp)
vell_test_sources(VellCore
  ../tests/Records/IdentifiersTests.cpp)
