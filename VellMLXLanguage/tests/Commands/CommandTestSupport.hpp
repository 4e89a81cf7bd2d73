#pragma once

// Valid saved commands for the routing tests.

#include "VellCore/Commands/CommandDefinition.hpp"

#include <string>
#include <vector>

namespace vell::testing {

// A valid command with the phrase `name` and the given inputs.
CommandDefinition command(std::string name, std::vector<CommandParameter> parameters = {},
                          bool enabled = true);
CommandParameter input(std::string name, CommandParameter::Kind kind, bool required = false);

} // namespace vell::testing
