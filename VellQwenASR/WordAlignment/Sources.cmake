vell_sources(VellQwenASR QwenMeetingWordAligner.cpp)
# The tests align with a tiny aligner the model runtime's test writers (VellQwenRuntimeTesting)
# put on disk.
vell_test_sources(VellQwenASR ../tests/WordAlignment/QwenMeetingWordAlignerTests.cpp)
