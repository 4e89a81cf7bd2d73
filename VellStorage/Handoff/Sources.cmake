vell_sources(VellStorage HandoffDraftStore.cpp)
vell_test_sources(VellStorage ../tests/Handoff/HandoffDraftStoreTests.cpp)
