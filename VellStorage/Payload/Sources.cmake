vell_sources(VellStorage PayloadCoding.cpp)
vell_test_sources(VellStorage ../tests/Payload/PayloadCodingTests.cpp)
