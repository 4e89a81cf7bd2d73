vell_sources(VellStorage SQLiteDatabase.cpp SQLiteRowReaders.cpp StorageEventLog.cpp)
vell_test_sources(VellStorage ../tests/Database/SQLiteDatabaseTests.cpp
  ../tests/Database/SQLiteRowReaderTests.cpp)
