vell_sources(VellStorage AgentAccessGate.cpp)
vell_test_sources(VellStorage ../tests/AgentAccess/AgentAccessGateTests.cpp)
