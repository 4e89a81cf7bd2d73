vell_sources(VellTensor Safetensors.cpp)
vell_test_sources(VellTensor ../tests/SafetensorsTests.cpp)
