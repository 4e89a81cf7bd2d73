#pragma once

// A user command: a trigger phrase (and aliases), a purpose, an AppleScript and its typed
// inputs. A query-input command (`usesQueryInput`) takes the one fixed "query" text instead of
// declared inputs. Every field can be changed in place; equality compares all fields exactly.
// Reading JSON never validates: call `validate()`.

#include "VellCore/Commands/CommandParameter.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

using CommandArguments = std::map<std::string, CommandValue>;

struct CommandDefinition {
    // Stable across edits.
    UUID id;
    // One saved state; writers draw a new one with each saved change.
    UUID revision;
    // The trigger phrase.
    std::string name;
    // Additional trigger phrases.
    std::vector<std::string> aliases;
    bool usesQueryInput = false;
    // The purpose: when to use the command.
    std::string description;
    // Declared inputs in presentation order.
    std::vector<CommandParameter> parameters;
    // AppleScript source.
    std::string script;
    // A disabled command refuses to run.
    bool isEnabled = true;
    Date updatedAt;

    // A new query-input command as the editor starts it: random identities, `updatedAt` now,
    // empty phrase, the three-line starting script. Fails `validate()` until a phrase is given.
    static CommandDefinition launcherScript();
    // The tool name of a phrase: folded, lower-cased, runs outside a–z0–9 made one "_", "_"
    // trimmed; present only when 1–64 characters beginning with a letter.
    static std::optional<std::string> normalizedToolName(std::string_view phrase);

    // `normalizedToolName(name)`, or "invalid_command".
    std::string toolName() const;
    // The phrase folded and split at every character that is not a letter, mark or digit,
    // pieces joined by single spaces.
    std::string triggerKey() const;
    // The fixed query input alone for a query-input command, else `parameters`.
    std::vector<CommandParameter> invocationParameters() const;
    // The one free-text input launcher text can fill, when there is exactly one and no other
    // input needs a value the launcher cannot give.
    std::optional<CommandParameter> launcherTextInput() const;

    // Throws CommandError with the first broken rule.
    void validate() const;
    // Validates, then checks and completes one run's arguments; throws CommandError.
    CommandArguments resolvedArguments(const CommandArguments& arguments) const;

    friend bool operator==(const CommandDefinition&, const CommandDefinition&) = default;
};

// All ten keys are always written ("aliases" also when empty). Reading: "aliases" and
// "usesQueryInput" default to [] and false when missing or null; the others are required.
void encode(JSONEncoder& encoder, const CommandDefinition& definition);
void decode(const JSONDecoder& decoder, CommandDefinition& definition);

// Orders commands by name the way a file browser orders names, in the user's locale. The POSIX
// locale's collation orders by code point (capitals before small letters), so its users get the
// language-neutral order, which keeps the listing case-insensitive. Stable for equal names.
void sortByName(std::vector<CommandDefinition>& commands);

} // namespace vell

template <> struct std::hash<vell::CommandDefinition> {
    std::size_t operator()(const vell::CommandDefinition& definition) const noexcept;
};
