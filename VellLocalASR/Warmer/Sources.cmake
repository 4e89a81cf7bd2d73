vell_sources(VellLocalASR CoreMLComputeUnits.cpp CoreMLModelWarmer.cpp)
vell_test_sources(VellLocalASR ../tests/Warmer/CoreMLModelWarmerTests.cpp)
