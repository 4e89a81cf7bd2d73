vell_sources(VellStorage NoteStaging.cpp SQLiteDatabase.cpp SQLiteRowReaders.cpp StorageEventLog.cpp)
vell_test_sources(VellStorage ../tests/Database/SQLiteDatabaseTests.cpp
  ../tests/Database/SQLiteRowReaderTests.cpp ../tests/Database/NoteStagingTests.cpp)
