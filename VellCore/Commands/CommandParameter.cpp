#include "VellCore/Commands/CommandParameter.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <cmath>

namespace vell {
namespace {
using Kind = CommandParameter::Kind;
constexpr std::pair<Kind, std::string_view> kindNames[] = {
    {Kind::text, "text"},
    {Kind::integer, "integer"},
    {Kind::number, "number"},
    {Kind::boolean, "boolean"},
};
constexpr std::size_t maximumTextValueBytes = 8192;
} // namespace

std::string_view rawValue(CommandParameter::Kind kind) {
    return catalog_detail::rawValueIn(kindNames, kind);
}
template <>
std::optional<CommandParameter::Kind> fromRawValue<CommandParameter::Kind>(std::string_view text) {
    return catalog_detail::valueIn(kindNames, text);
}
void encode(JSONEncoder& encoder, CommandParameter::Kind kind) {
    encoder.rawValue(kind, kindNames);
}
void decode(const JSONDecoder& decoder, CommandParameter::Kind& kind) {
    decoder.rawValue(kind, kindNames);
}

const CommandParameter& CommandParameter::queryInput() {
    static const CommandParameter query{
        .id = *UUID::parse("00000000-0000-4000-8000-000000000001"),
        .name = "query",
        .label = "Query",
        .description = "",
        .kind = Kind::text,
        .required = false,
        .choices = {},
        .minimum = std::nullopt,
        .maximum = std::nullopt,
        .defaultValue = CommandValue::string(""),
    };
    return query;
}

std::string CommandParameter::displayName() const {
    if (label) {
        const auto trimmed = text::trimmingWhitespacesAndNewlines(*label);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return name;
}

void CommandParameter::validate(const CommandValue& value) const {
    const auto wrongType = [&] { return CommandError::invalid(name + " has the wrong type."); };
    const auto outOfRange = [&] {
        return CommandError::invalid(name + " is outside its allowed range.");
    };
    switch (kind) {
    case Kind::text: {
        const auto* text = value.stringValue();
        if (text == nullptr) {
            throw wrongType();
        }
        const bool blank = text::trimmingWhitespacesAndNewlines(*text).empty();
        bool allowed = choices.empty();
        for (const auto& choice : choices) {
            allowed = allowed || choice == *text;
        }
        if ((required && blank) || text->size() > maximumTextValueBytes || !allowed) {
            throw CommandError::invalid("Choose a valid value for " + name + ".");
        }
        return;
    }
    case Kind::integer:
    case Kind::number: {
        const auto* number = value.numberValue();
        if (number == nullptr) {
            throw wrongType();
        }
        if (!std::isfinite(*number) || (kind == Kind::integer && std::trunc(*number) != *number)) {
            throw outOfRange();
        }
        if ((minimum && *number < *minimum) || (maximum && *number > *maximum)) {
            throw outOfRange();
        }
        return;
    }
    case Kind::boolean:
        if (value.booleanValue() == nullptr) {
            throw wrongType();
        }
        return;
    }
}

void encode(JSONEncoder& encoder, const CommandParameter& p) {
    encoder.field("id", p.id);
    encoder.field("name", p.name);
    encoder.field("label", p.label);
    encoder.field("description", p.description);
    encoder.field("kind", p.kind);
    encoder.field("required", p.required);
    encoder.field("choices", p.choices);
    encoder.field("minimum", p.minimum);
    encoder.field("maximum", p.maximum);
    encoder.field("defaultValue", p.defaultValue);
}

void decode(const JSONDecoder& decoder, CommandParameter& p) {
    decoder.field("id", p.id);
    decoder.field("name", p.name);
    decoder.field("label", p.label);
    decoder.field("description", p.description);
    decoder.field("kind", p.kind);
    decoder.field("required", p.required);
    decoder.field("choices", p.choices);
    decoder.field("minimum", p.minimum);
    decoder.field("maximum", p.maximum);
    decoder.field("defaultValue", p.defaultValue);
}

} // namespace vell

std::size_t
std::hash<vell::CommandParameter>::operator()(const vell::CommandParameter& p) const noexcept {
    return vell::catalog_detail::hashAll(p.id, p.name, p.label, p.description, p.kind, p.required,
                                         p.choices, p.minimum, p.maximum, p.defaultValue);
}
