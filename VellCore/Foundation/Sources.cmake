vell_sources(VellCore Error.cpp UUID.cpp Date.cpp URL.cpp Bytes.cpp UTF8.cpp)
vell_test_sources(VellCore ../tests/Foundation/ErrorTests.cpp)
