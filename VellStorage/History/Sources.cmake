vell_sources(VellStorage HistoryRows.cpp SQLiteStoreHistory.cpp)
vell_test_sources(VellStorage ../tests/History/HistoryStoreTests.cpp
  ../tests/History/HistoryStatisticsTests.cpp)
