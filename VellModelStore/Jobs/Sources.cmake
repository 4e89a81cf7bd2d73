vell_sources(VellModelStore TranscriptionJobStore.cpp)
vell_test_sources(VellModelStore ../tests/Jobs/TranscriptionJobStoreTests.cpp)
