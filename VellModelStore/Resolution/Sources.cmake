vell_sources(VellModelStore
  ModelManifestResolver.cpp
  ShippedManifestPinning.cpp)
vell_test_sources(VellModelStore ../tests/Resolution/ModelManifestResolverTests.cpp)
