vell_sources(VellTensor Module.cpp Layers.cpp)
vell_test_sources(VellTensor ../tests/ModuleTests.cpp)
