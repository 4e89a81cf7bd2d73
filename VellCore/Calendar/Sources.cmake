vell_sources(VellCore
  CalendarPerson.cpp
  CalendarEventSnapshot.cpp
  CalendarEventCache.cpp)
vell_test_sources(VellCore
  ../tests/Calendar/CalendarEventSnapshotTests.cpp)
