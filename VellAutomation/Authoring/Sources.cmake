vell_sources(VellAutomation CommandAuthoringBridge.cpp)
vell_test_sources(VellAutomation
  ../tests/Authoring/CommandAuthoringBridgeTests.cpp)
