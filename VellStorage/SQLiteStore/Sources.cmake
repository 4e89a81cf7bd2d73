vell_sources(VellStorage SQLitePayloads.cpp SQLiteSchema.cpp SQLiteStore.cpp)
vell_test_sources(VellStorage ../tests/SQLiteStore/SchemaFixtures.cpp
  ../tests/SQLiteStore/SQLiteSchemaTests.cpp ../tests/SQLiteStore/SQLiteStoreTests.cpp
  ../tests/Conformance/StoreBehaviourTests.cpp)
vell_sources(VellStorage SQLiteStoreCalendar.cpp SQLiteStoreCommands.cpp)
vell_test_sources(VellStorage ../tests/Calendar/CalendarCacheTests.cpp
  ../tests/Commands/CommandStoreTests.cpp ../tests/Launcher/LauncherStoreTests.cpp)
vell_sources(VellStorage SQLiteNoteRows.cpp SQLiteStoreNotes.cpp SQLiteStoreLiveTranscripts.cpp
  SQLiteStoreNotePaging.cpp SQLiteStoreMeetings.cpp SQLiteStoreDeletion.cpp)
vell_test_sources(VellStorage ../tests/Notes/NotesStoreTests.cpp ../tests/Notes/LiveTranscriptTests.cpp
  ../tests/Notes/NotePagingTests.cpp)
vell_test_sources(VellStorage ../tests/Meetings/MeetingStoreTests.cpp
  ../tests/Deletion/DeletionTests.cpp ../tests/Deletion/FullDiskTests.cpp)
