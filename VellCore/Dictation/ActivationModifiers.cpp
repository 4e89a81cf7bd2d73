#include "VellCore/Dictation/ActivationModifiers.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, ActivationModifiers modifiers) {
    encode(encoder, modifiers.rawValue());
}

void decode(const JSONDecoder& decoder, ActivationModifiers& modifiers) {
    modifiers = ActivationModifiers(decoder.decodeInteger<ActivationModifiers::RawValue>());
}

} // namespace vell
