#pragma once

// The commands that come with the system and the rules that keep stored copies of them current.
// Pure: every read builds the definitions afresh (new revision, time and input identities);
// any thread.

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

namespace DefaultCommandCatalog {

// Open App, Search Web, Ask ChatGPT App, Ask Claude App: declared-input commands.
std::vector<CommandDefinition> commands();
// Ask Claude, Ask ChatGPT, Open Website: query-input commands without inputs.
std::vector<CommandDefinition> launcherCommands();
// Built-ins no longer offered.
std::vector<UUID> retiredCommandIDs();

// A stored launcher command in its current form when it still holds an earlier default (its
// normalised script equal to the current one, or a known earlier fingerprint); otherwise as
// given. Never fails.
CommandDefinition upgradingLauncherScript(const CommandDefinition& stored);
// A stored built-in with every field that still holds an earlier default replaced by the
// current built-in's; absent when nothing changes or the identities differ.
std::optional<CommandDefinition> upgradingScript(const CommandDefinition& stored,
                                                 const CommandDefinition& current,
                                                 const std::set<std::string>& otherToolNames);

// The launcher form of a script: "on runCommand(params)" → "on runCommand(query)", the prompt
// argument → "query", the mode argument → "missing value".
std::string launcherForm(std::string_view script);
// SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
std::string hash(std::string_view text);

} // namespace DefaultCommandCatalog

} // namespace vell
