vell_sources(VellQwenASR QwenMeetingWordAligner.cpp)
# The tests align with a tiny aligner the model runtime's test writers put on disk.
vell_test_sources(VellQwenASR ../tests/WordAlignment/QwenMeetingWordAlignerTests.cpp
  ../../VellQwenRuntime/tests/ForcedAligner/TinyAligner.cpp ../../VellQwenRuntime/tests/AudioEncoder/TinyEncoder.cpp
  ../../VellQwenRuntime/tests/QuantizedTextDecoder/TinyDecoder.cpp)
