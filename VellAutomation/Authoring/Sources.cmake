vell_sources(VellAutomation CommandAuthoringBridge.cpp CommandAuthoringService.cpp)
vell_test_sources(VellAutomation
  ../tests/Authoring/CommandAuthoringBridgeTests.cpp
  ../tests/Authoring/CommandAuthoringServiceTests.cpp)
