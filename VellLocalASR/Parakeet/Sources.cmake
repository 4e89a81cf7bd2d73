vell_sources(VellLocalASR ParakeetEngine.cpp ParakeetSession.cpp ParakeetVocabulary.cpp)
vell_test_sources(VellLocalASR
  ../tests/Parakeet/ParakeetEngineTests.cpp
  ../tests/Parakeet/ParakeetSessionTests.cpp
  ../tests/Parakeet/ParakeetVocabularyTests.cpp)
