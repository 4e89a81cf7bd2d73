#pragma once

// One typed input of a command. Every field can be changed in place (editors work on copies);
// equality compares all fields exactly.

#include "VellCore/Commands/CommandValue.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct CommandParameter {
    enum class Kind { text, integer, number, boolean };

    // Identity of the input inside its command.
    UUID id;
    // The key under which the value reaches the script; the subject of every message about it.
    std::string name;
    // Title shown to the user.
    std::optional<std::string> label;
    // Help text (may be empty).
    std::string description;
    Kind kind = Kind::text;
    // A value must exist after defaults are applied.
    bool required = false;
    // Allowed values of a text input; empty means any text.
    std::vector<std::string> choices;
    // Inclusive bounds of a numeric input.
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<CommandValue> defaultValue;

    // The one input of a query-input command: "query", optional text defaulting to "".
    static const CommandParameter& queryInput();

    // The trimmed label when it is not blank, else `name`.
    std::string displayName() const;
    // Checks one value against this input; throws CommandError.
    void validate(const CommandValue& value) const;

    friend bool operator==(const CommandParameter&, const CommandParameter&) = default;
};

std::string_view rawValue(CommandParameter::Kind kind);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<CommandParameter::Kind> fromRawValue<CommandParameter::Kind>(std::string_view text);
void encode(JSONEncoder& encoder, CommandParameter::Kind kind);
void decode(const JSONDecoder& decoder, CommandParameter::Kind& kind);

// "label", "minimum", "maximum" and "defaultValue" are written only when present and read as
// absent when missing or null; the other keys are always written and required.
void encode(JSONEncoder& encoder, const CommandParameter& parameter);
void decode(const JSONDecoder& decoder, CommandParameter& parameter);

} // namespace vell

template <> struct std::hash<vell::CommandParameter> {
    std::size_t operator()(const vell::CommandParameter& parameter) const noexcept;
};
