# The meeting word aligner runs the forced aligner of the model runtime on decoded audio.
target_link_libraries(VellQwenASR PUBLIC VellQwenRuntime VellAudio)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellQwenASRTests PRIVATE VellPlatformTesting)
endif()
vell_sources(VellQwenASR QwenMeetingWordAligner.cpp)
# The tests align with a tiny aligner the model runtime's test writers put on disk.
vell_test_sources(VellQwenASR ../tests/WordAlignment/QwenMeetingWordAlignerTests.cpp
  ../../VellQwenRuntime/tests/ForcedAligner/TinyAligner.cpp ../../VellQwenRuntime/tests/AudioEncoder/TinyEncoder.cpp
  ../../VellQwenRuntime/tests/QuantizedTextDecoder/TinyDecoder.cpp)
