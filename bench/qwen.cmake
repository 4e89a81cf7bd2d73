# The Qwen3-ASR recogniser at full size: features, encoder, prompt pass, decode step and whole
# transcriptions of 14 s of speech, with the decode step against the measured memory bandwidth.
vell_add_benchmark(VellQwenBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qwen/QwenBench.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qwen/FullSizeCheckpoint.cpp
          ${CMAKE_CURRENT_LIST_DIR}/qwen/SyntheticSpeech.cpp
          ${CMAKE_CURRENT_LIST_DIR}/common/MallocCounter.cpp
  DEPS VellQwenRuntime)
# The audio tower on 1, 5 and 20 minutes of audio (a narrow tower with random weights and the
# recognisers' chunking): time per minute of audio and peak memory as the audio grows.
vell_add_benchmark(VellQwenEncoderLengthBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qwen/EncoderLengthBench.cpp
  DEPS VellQwenRuntime)
