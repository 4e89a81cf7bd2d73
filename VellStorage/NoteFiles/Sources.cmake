vell_sources(VellStorage FileOperations.cpp NoteFileReference.cpp NoteFiles.cpp)
vell_test_sources(VellStorage ../tests/NoteFiles/NoteFilesTests.cpp)
