vell_sources(VellTensor Dtype.cpp Allocator.cpp ThreadPool.cpp Array.cpp)
vell_test_sources(VellTensor ../tests/DtypeTests.cpp ../tests/ArrayTests.cpp)
