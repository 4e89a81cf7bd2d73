vell_sources(VellAutomation LauncherRecordReader.cpp LauncherSearchSlots.cpp
  LauncherMetadataQuery.cpp)
vell_test_sources(VellAutomation ../tests/Search/FileSearchTests.cpp)
