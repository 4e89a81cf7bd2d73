pkg_check_modules(Soxr REQUIRED IMPORTED_TARGET soxr)
target_link_libraries(VellAudio PRIVATE PkgConfig::Soxr)
vell_sources(VellAudio
  JournalFileIO.cpp
  MeetingAudioJournal.cpp
  MeetingAudioJournalReading.cpp
  MeetingAudioJournalRecovery.cpp
  MeetingAudioJournalRepair.cpp
  MeetingJournalFiles.cpp)
vell_test_sources(VellAudio
  ../tests/Journal/MeetingAudioJournalRecoveryTests.cpp
  ../tests/Journal/MeetingAudioJournalRepairTests.cpp
  ../tests/Journal/MeetingAudioJournalTests.cpp
  ../tests/Journal/MeetingJournalFilesTests.cpp)
