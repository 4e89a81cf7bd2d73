# VellCohereRuntimeTesting: what the tests of the runtime and of the modules built on it share —
# small SentencePiece models trained with the SentencePiece library (the tests' oracle, never
# linked into the product), tiny Cohere model folders with seeded random weights, and plain
# reference arithmetic. Header only.
if(VELL_BUILD_TESTS)
  find_library(VELL_SENTENCEPIECE_LIBRARY sentencepiece REQUIRED)
  find_library(VELL_SENTENCEPIECE_TRAIN_LIBRARY sentencepiece_train REQUIRED)
  add_library(VellCohereRuntimeTesting INTERFACE)
  target_link_libraries(VellCohereRuntimeTesting INTERFACE VellCohereRuntime GTest::gtest
    ${VELL_SENTENCEPIECE_LIBRARY} ${VELL_SENTENCEPIECE_TRAIN_LIBRARY})
  target_link_libraries(VellCohereRuntimeTests PRIVATE VellCohereRuntimeTesting)
endif()
