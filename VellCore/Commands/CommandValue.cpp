#include "VellCore/Commands/CommandValue.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

#include <charconv>

namespace vell {

std::string CommandValue::display() const {
    if (const auto* text = stringValue()) {
        return *text;
    }
    if (const auto* flag = booleanValue()) {
        return *flag ? "true" : "false";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *numberValue());
    std::string text(buffer, result.ptr);
    if (text.size() > 2 && text.ends_with(".0")) {
        text.resize(text.size() - 2);
    }
    return text;
}

void encode(JSONEncoder& encoder, const CommandValue& value) {
    switch (value.kind()) {
    case CommandValue::Case::string:
        encoder.encodeString(*value.stringValue());
        break;
    case CommandValue::Case::number:
        encoder.encodeDouble(*value.numberValue());
        break;
    case CommandValue::Case::boolean:
        encoder.encodeBool(*value.booleanValue());
        break;
    }
}

void decode(const JSONDecoder& decoder, CommandValue& value) {
    if (decoder.isBool()) {
        value = CommandValue::boolean(decoder.decodeBool());
    } else if (decoder.isNumber()) {
        value = CommandValue::number(decoder.decodeDouble());
    } else {
        value = CommandValue::string(decoder.decodeString()); // the text attempt's error
    }
}

} // namespace vell

std::size_t
std::hash<vell::CommandValue>::operator()(const vell::CommandValue& value) const noexcept {
    vell::catalog_detail::Hasher hasher;
    hasher(value.kind());
    if (const auto* text = value.stringValue()) {
        hasher(*text);
    } else if (const auto* number = value.numberValue()) {
        hasher(*number);
    } else {
        hasher(*value.booleanValue());
    }
    return hasher.result();
}
