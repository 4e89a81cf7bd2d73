vell_sources(VellPipeline SerialASRSession.cpp)
vell_test_sources(VellPipeline ../tests/Serial/SerialASRSessionTests.cpp)
