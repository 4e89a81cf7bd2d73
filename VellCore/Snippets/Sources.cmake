vell_sources(VellCore
  Snippet.cpp)
vell_test_sources(VellCore
  ../tests/Snippets/SnippetTests.cpp)
