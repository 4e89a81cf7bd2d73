# The Cohere recogniser at full size with random 5-bit weights: features, encoder, prompt pass,
# decode step against the memory-bandwidth bound, and whole recognitions of 14 s of speech on
# all cores and on two threads.
vell_add_benchmark(VellCohereBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cohere/CohereBench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qwen/SyntheticSpeech.cpp
  DEPS VellCohereRuntime)
