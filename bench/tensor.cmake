# The tensor runtime: memory bandwidth, sgemm against raw OpenBLAS, quantised GEMV, conv2d and
# attention at the recognisers' sizes, all measured in one run.
vell_add_benchmark(VellTensorBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tensor/TensorBench.cpp
  DEPS VellTensor PkgConfig::OpenBLAS)
