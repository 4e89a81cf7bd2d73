# The dictation clean-up model at the catalog's size and bits (the Qwen3 0.6B decoder, 4-bit,
# random weights): prompt and decode tokens per second, the decode step against the measured
# memory bandwidth, and a 60-word dictation cleaned end to end through the engine.
vell_add_benchmark(VellLanguageBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/language/LanguageBench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qwen/FullSizeCheckpoint.cpp
  DEPS VellMLXLanguage VellQwenRuntime)
