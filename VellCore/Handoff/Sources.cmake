vell_sources(VellCore
  HandoffConversation.cpp
  HandoffDelivery.cpp
  HandoffDestination.cpp
  HandoffDraft.cpp)
vell_test_sources(VellCore
  ../tests/Handoff/HandoffDraftTests.cpp
  ../tests/Handoff/HandoffTests.cpp)
