vell_sources(VellTensor Dtype.cpp Allocator.cpp CpuBudget.cpp ThreadPool.cpp Array.cpp)
vell_test_sources(VellTensor ../tests/DtypeTests.cpp ../tests/ArrayTests.cpp ../tests/CpuBudgetTests.cpp)
