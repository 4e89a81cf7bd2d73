vell_sources(VellCore DecodingError.cpp JSONEncoder.cpp JSONDecoder.cpp JSONCoding.cpp JSONWriter.cpp RawValueCoding.cpp)
vell_test_sources(VellCore ../tests/JSON/JSONWriterTests.cpp ../tests/JSON/JSONCodingTests.cpp ../tests/JSON/RawValueEnumTests.cpp)
