#pragma once

// One input value of a command: text, a number (integers as whole doubles) or a boolean.
// JSON: the bare value ("text", 2.5, true).

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <variant>

namespace vell {

class CommandValue {
public:
    enum class Case { string, number, boolean };

    CommandValue() : value_(std::string()) {}
    static CommandValue string(std::string text) { return CommandValue(std::move(text)); }
    static CommandValue number(double value) { return CommandValue(value); }
    static CommandValue boolean(bool value) { return CommandValue(value); }

    Case kind() const { return static_cast<Case>(value_.index()); }
    const std::string* stringValue() const { return std::get_if<std::string>(&value_); }
    const double* numberValue() const { return std::get_if<double>(&value_); }
    const bool* booleanValue() const { return std::get_if<bool>(&value_); }

    // Text unchanged; "true"/"false"; the shortest round-trip text of a number without a
    // final ".0" (3 → "3", 2.5 → "2.5").
    std::string display() const;

    friend bool operator==(const CommandValue&, const CommandValue&) = default;

private:
    using Storage = std::variant<std::string, double, bool>;
    explicit CommandValue(Storage value) : value_(std::move(value)) {}
    Storage value_;
};

// Reading tries a boolean, then a finite number, then a string; null, arrays and objects fail
// (typeMismatch, or valueNotFound for null). Writing a non-finite number fails.
void encode(JSONEncoder& encoder, const CommandValue& value);
void decode(const JSONDecoder& decoder, CommandValue& value);

} // namespace vell

template <> struct std::hash<vell::CommandValue> {
    std::size_t operator()(const vell::CommandValue& value) const noexcept;
};
