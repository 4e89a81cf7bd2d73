#pragma once

// Forward declarations for record headers: declare a record's coding functions with these and
// include "VellCore/JSON/JSON.hpp" only in the record's source file.
//
//     void encode(JSONEncoder& encoder, const NoteMoment& value);
//     void decode(const JSONDecoder& decoder, NoteMoment& value);

namespace vell {

class JSONEncoder;
class JSONDecoder;
struct JSONEncodingOptions;
struct JSONDecodingOptions;

} // namespace vell
