vell_sources(VellTensor Quantize.cpp)
vell_test_sources(VellTensor ../tests/QuantizeTests.cpp)
