vell_sources(VellLocalASR AuxiliaryCTCInference.cpp)
vell_test_sources(VellLocalASR ../tests/CTC/AuxiliaryCTCInferenceTests.cpp)
