vell_sources(VellCohereRuntime PhraseBoostingGraph.cpp CohereDictionaryFusion.cpp)
vell_test_sources(VellCohereRuntime
  ../tests/Fusion/PhraseBoostingGraphTests.cpp
  ../tests/Fusion/CohereDictionaryFusionTests.cpp)
