#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell::raw_value_detail {

void encodeText(JSONEncoder& encoder, std::string_view text) {
    if (text.empty()) {
        encoder.failInvalidValue("The value has no raw value.");
    }
    encoder.encodeString(text);
}

std::string decodeText(const JSONDecoder& decoder) {
    return decoder.decodeString();
}

void failUnknown(const JSONDecoder& decoder, const std::string& text) {
    decoder.failCorrupted("Cannot initialize from invalid String value " + text);
}

} // namespace vell::raw_value_detail
