vell_sources(VellCohereASR CohereASREngine.cpp CohereASRSession.cpp)
vell_test_sources(VellCohereASR
  ../tests/Engine/CohereASREngineTests.cpp
  ../tests/Engine/CohereASRSessionTests.cpp
  ../tests/Engine/CohereTinyModelTests.cpp)
