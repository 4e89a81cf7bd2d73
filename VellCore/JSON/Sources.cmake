vell_sources(VellCore DecodingError.cpp JSONEncoder.cpp JSONDecoder.cpp JSONCoding.cpp JSONWriter.cpp)
