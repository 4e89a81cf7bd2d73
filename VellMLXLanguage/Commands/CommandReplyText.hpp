#pragma once

// Text rules the two routing-model adapters share when they read a model's answer.

#include <optional>
#include <string>
#include <string_view>

namespace vell::command_reply {

// Models write numbers as JSON-style decimals: "-0.5", "10", "1e3"; not "+1", "01", ".5", "1."
// or "0x10". The value must also be finite ("1e999" is refused).
std::optional<double> decimalNumber(std::string_view text);

// The four routing instructions both model families get, one per line.
inline constexpr std::string_view routingInstructions =
    "You route voice commands. Ignore speech fillers and infer the requested action.\n"
    "Call exactly one matching tool, using values from the request or schema defaults.\n"
    "If unclear, unsupported, or missing a required value, ask one direct plain-text question "
    "in 12 words or fewer.\n"
    "No preamble, explanation, or general-knowledge answers.";

// Replies longer than this many UTF-8 bytes are never read (a runaway generation).
inline constexpr std::size_t maximumAnswerBytes = 32768;

// The part after the first "</think>", trimmed of white space and line breaks; nothing when the
// text holds no "</think>".
std::optional<std::string_view> afterReasoning(std::string_view raw);

} // namespace vell::command_reply
