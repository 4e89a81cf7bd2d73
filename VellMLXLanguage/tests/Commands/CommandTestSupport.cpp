#include "CommandTestSupport.hpp"

namespace vell::testing {

CommandDefinition command(std::string name, std::vector<CommandParameter> parameters,
                          bool enabled) {
    CommandDefinition definition;
    definition.id = UUID::random();
    definition.revision = UUID::random();
    definition.description = "Does " + name;
    definition.name = std::move(name);
    definition.parameters = std::move(parameters);
    definition.script = "return \"done\"";
    definition.isEnabled = enabled;
    return definition;
}

CommandParameter input(std::string name, CommandParameter::Kind kind, bool required) {
    CommandParameter parameter;
    parameter.id = UUID::random();
    parameter.name = std::move(name);
    parameter.description = "the " + parameter.name;
    parameter.kind = kind;
    parameter.required = required;
    return parameter;
}

} // namespace vell::testing
