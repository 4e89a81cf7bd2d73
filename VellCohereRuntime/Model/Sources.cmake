vell_sources(VellCohereRuntime CohereWeightKeys.cpp CohereTranscribeModel.cpp)
vell_test_sources(VellCohereRuntime
  ../tests/Model/CohereWeightKeysTests.cpp
  ../tests/Model/CohereTranscribeModelTests.cpp)
