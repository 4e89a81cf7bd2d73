vell_sources(VellCore
  HandoffConversation.cpp
  HandoffDestination.cpp)
vell_test_sources(VellCore
  ../tests/Handoff/HandoffTests.cpp)
