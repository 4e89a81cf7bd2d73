vell_sources(VellStorage SQLitePayloads.cpp SQLiteSchema.cpp SQLiteStore.cpp)
vell_test_sources(VellStorage ../tests/SQLiteStore/SchemaFixtures.cpp
  ../tests/SQLiteStore/SQLiteSchemaTests.cpp ../tests/SQLiteStore/SQLiteStoreTests.cpp)
vell_sources(VellStorage SQLiteStoreCalendar.cpp SQLiteStoreCommands.cpp)
vell_test_sources(VellStorage ../tests/Calendar/CalendarCacheTests.cpp
  ../tests/Commands/CommandStoreTests.cpp ../tests/Launcher/LauncherStoreTests.cpp)
