vell_sources(VellTensor Elementwise.cpp Reduce.cpp ShapeOps.cpp Matmul.cpp Gemm.cpp Extend.cpp Conv.cpp Fast.cpp FFT.cpp Random.cpp)
vell_test_sources(VellTensor ../tests/ElementwiseTests.cpp ../tests/ReduceShapeTests.cpp
  ../tests/MatmulConvTests.cpp ../tests/FastTests.cpp ../tests/FFTTests.cpp)
