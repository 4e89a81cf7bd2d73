vell_sources(VellMLXLanguage CommandToolSchema.cpp CommandPlainTextReply.cpp CommandReplyText.cpp
  MiniCPMCommandAdapter.cpp LiquidCommandAdapter.cpp)
vell_test_sources(VellMLXLanguage ../tests/Commands/CommandToolSchemaTests.cpp
  ../tests/Commands/CommandAdapterTests.cpp ../tests/Commands/CommandTestSupport.cpp)
