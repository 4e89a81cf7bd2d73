vell_sources(VellCore Error.cpp)
vell_test_sources(VellCore ../tests/Foundation/ErrorTests.cpp)
