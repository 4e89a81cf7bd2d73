vell_sources(VellCore Error.cpp UUID.cpp Date.cpp URL.cpp Bytes.cpp FileWrites.cpp)
vell_test_sources(VellCore
  ../tests/Foundation/ErrorTests.cpp
  ../tests/Foundation/UUIDTests.cpp
  ../tests/Foundation/DateTests.cpp
  ../tests/Foundation/URLTests.cpp
  ../tests/Foundation/BytesTests.cpp
  ../tests/Foundation/RecordValuesTests.cpp
  ../tests/Foundation/FileWritesTests.cpp)
