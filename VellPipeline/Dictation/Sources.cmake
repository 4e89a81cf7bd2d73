vell_sources(VellPipeline DictationPipeline.cpp DictationCleanupStep.cpp)
vell_test_sources(VellPipeline ../tests/Dictation/DictationPipelineTests.cpp
                  ../tests/Dictation/DictationCleanupStepTests.cpp)
