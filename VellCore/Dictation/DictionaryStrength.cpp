#include "VellCore/Dictation/DictionaryStrength.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const DictionaryStrength& strength) {
    encoder.field("value", strength.value());
}

void decode(const JSONDecoder& decoder, DictionaryStrength& strength) {
    strength = DictionaryStrength(decoder.field<std::int64_t>("value"));
}

} // namespace vell
