#include "VellMLXLanguage/Commands/CommandToolSchema.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vell {

namespace {

std::string_view schemaType(CommandParameter::Kind kind) {
    switch (kind) {
    case CommandParameter::Kind::text:
        return "string";
    case CommandParameter::Kind::integer:
        return "integer";
    case CommandParameter::Kind::number:
        return "number";
    case CommandParameter::Kind::boolean:
        return "boolean";
    }
    return "string";
}

nlohmann::json jsonValue(const CommandValue& value) {
    if (const auto* text = value.stringValue()) {
        return *text;
    }
    if (const auto* number = value.numberValue()) {
        return *number;
    }
    return *value.booleanValue();
}

nlohmann::json property(const CommandParameter& input) {
    nlohmann::json map = nlohmann::json::object();
    map["type"] = schemaType(input.kind);
    map["description"] = input.displayName() + ": " + input.description;
    if (!input.choices.empty()) {
        map["enum"] = input.choices;
    }
    if (input.minimum) {
        map["minimum"] = *input.minimum;
    }
    if (input.maximum) {
        map["maximum"] = *input.maximum;
    }
    if (input.defaultValue) {
        map["default"] = jsonValue(*input.defaultValue);
    }
    return map;
}

nlohmann::json tool(const CommandDefinition& command) {
    nlohmann::json properties = nlohmann::json::object();
    nlohmann::json required = nlohmann::json::array();
    for (const auto& input : command.parameters) {
        properties[input.name] = property(input);
        if (input.required && !input.defaultValue) {
            required.push_back(input.name);
        }
    }
    nlohmann::json parameters = {{"type", "object"},
                                 {"properties", std::move(properties)},
                                 {"required", std::move(required)},
                                 {"additionalProperties", false}};
    nlohmann::json function = {{"name", command.toolName()},
                               {"description", command.name + ": " + command.description},
                               {"parameters", std::move(parameters)}};
    return {{"type", "function"}, {"function", std::move(function)}};
}

} // namespace

std::vector<CommandDefinition>
CommandToolSchema::toolOrder(const std::vector<CommandDefinition>& commands) {
    std::vector<std::pair<std::string, CommandDefinition>> keyed;
    for (const auto& command : commands) {
        if (command.isEnabled) {
            keyed.emplace_back(command.toolName(), command);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CommandDefinition> ordered;
    ordered.reserve(keyed.size());
    for (auto& entry : keyed) {
        ordered.push_back(std::move(entry.second));
    }
    return ordered;
}

std::vector<nlohmann::json>
CommandToolSchema::tools(const std::vector<CommandDefinition>& commands) {
    std::vector<nlohmann::json> result;
    for (const auto& command : toolOrder(commands)) {
        result.push_back(tool(command));
    }
    return result;
}

} // namespace vell
