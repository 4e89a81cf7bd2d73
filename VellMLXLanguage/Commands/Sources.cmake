vell_sources(VellMLXLanguage CommandToolSchema.cpp CommandPlainTextReply.cpp CommandReplyText.cpp CommandPrompt.cpp CommandLanguageModelEngine.cpp
  MiniCPMCommandAdapter.cpp LiquidCommandAdapter.cpp)
vell_test_sources(VellMLXLanguage ../tests/Commands/CommandToolSchemaTests.cpp
  ../tests/Commands/CommandAdapterTests.cpp ../tests/Commands/CommandTestSupport.cpp
  ../tests/Commands/CommandPromptTests.cpp)
