vell_sources(VellMLXRuntime MLXRuntimeCoordinator.cpp TensorBufferCache.cpp)
vell_test_sources(VellMLXRuntime ../tests/Coordinator/MLXRuntimeCoordinatorTests.cpp)
