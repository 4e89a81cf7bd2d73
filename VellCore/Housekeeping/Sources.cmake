vell_sources(VellCore
  AudioCleanupSchedule.cpp)
vell_test_sources(VellCore
  ../tests/Housekeeping/StorageHousekeepingTests.cpp)
