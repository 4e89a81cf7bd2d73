vell_sources(VellCore
  ModelResourceReleasing.cpp
  StoragePaging.cpp)
vell_test_sources(VellCore
  ../tests/Protocols/StoragePagingTests.cpp)
