vell_sources(VellCore
  HistoryStoring.cpp
  MeetingCapturing.cpp
  MeetingStoring.cpp
  ModelResourceReleasing.cpp
  StoragePaging.cpp)
vell_test_sources(VellCore
  ../tests/Protocols/StoragePagingTests.cpp)
