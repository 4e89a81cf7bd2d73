// Reading the "definition" argument of the command tools, in both of its forms.

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellMCPServer/Tools/CommandMCPTools.hpp"

#include <nlohmann/json.hpp>

namespace vell::mcp {

using nlohmann::json;

namespace {

[[noreturn]] void refuse(std::string message) {
    throw CommandAuthoringError("invalid_arguments", std::move(message));
}

// An array of at most `limit` strings, or none when `value` is not one.
std::optional<std::vector<std::string>> phrases(const json& value, std::size_t limit) {
    if (!value.is_array() || value.size() > limit)
        return std::nullopt;
    std::vector<std::string> result;
    for (const auto& element : value) {
        if (!element.is_string())
            return std::nullopt;
        result.push_back(element.get<std::string>());
    }
    return result;
}

CommandDefinition freshDefinition() {
    CommandDefinition definition;
    definition.id = UUID::random();
    definition.revision = UUID::random();
    definition.updatedAt = Date::now();
    return definition;
}

CommandDefinition simpleDefinition(const json& value) {
    CommandMCPTools::rejectUnknown(
        value, {"triggerPhrase", "additionalTriggerPhrases", "script", "isEnabled"}, "definition");
    const auto phrase = value.find("triggerPhrase");
    const auto script = value.find("script");
    if (!phrase->is_string() || script == value.end() || !script->is_string())
        refuse("triggerPhrase and script must be text.");
    const auto enabled = value.find("isEnabled");
    if (enabled != value.end() && !enabled->is_boolean())
        refuse("isEnabled must be true or false.");
    std::vector<std::string> aliases;
    if (const auto extra = value.find("additionalTriggerPhrases"); extra != value.end()) {
        auto read = phrases(*extra, 12);
        if (!read)
            refuse("Use up to 12 additional trigger phrases.");
        aliases = std::move(*read);
    }
    CommandDefinition definition = freshDefinition();
    definition.name = phrase->get<std::string>();
    definition.aliases = std::move(aliases);
    definition.usesQueryInput = true;
    definition.script = script->get<std::string>();
    definition.isEnabled = enabled == value.end() || enabled->get<bool>();
    return definition;
}

CommandParameter legacyParameter(const json& value, std::size_t position) {
    const std::string path = "parameters[" + std::to_string(position) + "]";
    if (!value.is_object())
        refuse(path + " must be an object.");
    CommandMCPTools::rejectUnknown(value,
                                   {"id", "name", "label", "description", "kind", "required",
                                    "choices", "minimum", "maximum", "defaultValue"},
                                   path);
    json completed = value;
    const json defaults = {{"id", UUID::random().uuidString()},
                           {"description", ""},
                           {"kind", "text"},
                           {"required", true},
                           {"choices", json::array()}};
    for (const auto& [key, fallback] : defaults.items()) {
        if (!completed.contains(key))
            completed[key] = fallback;
    }
    try {
        return decodeJSON<CommandParameter>(completed.dump());
    } catch (const std::exception&) {
        refuse(path + " has a missing name or an invalid field type.");
    }
}

CommandDefinition legacyDefinition(const json& value) {
    CommandMCPTools::rejectUnknown(
        value, {"name", "aliases", "description", "script", "isEnabled", "parameters"},
        "definition");
    std::vector<CommandParameter> parameters;
    if (const auto given = value.find("parameters"); given != value.end()) {
        if (!given->is_array() || given->size() > 16)
            refuse("parameters must be an array of at most 16 inputs.");
        for (std::size_t i = 0; i < given->size(); ++i)
            parameters.push_back(legacyParameter((*given)[i], i));
    }
    const auto enabled = value.find("isEnabled");
    if (enabled != value.end() && !enabled->is_boolean())
        refuse("isEnabled must be a boolean.");
    std::vector<std::string> aliases;
    if (const auto given = value.find("aliases"); given != value.end()) {
        auto read = phrases(*given, 12);
        if (!read)
            refuse("aliases must contain up to 12 additional trigger phrases.");
        aliases = std::move(*read);
    }
    std::string texts[3];
    const char* const keys[3] = {"name", "description", "script"};
    for (int i = 0; i < 3; ++i) {
        const auto text = value.find(keys[i]);
        if (text == value.end() || !text->is_string())
            refuse(std::string("definition.") + keys[i] + " must be text.");
        texts[i] = text->get<std::string>();
    }
    CommandDefinition definition = freshDefinition();
    definition.name = std::move(texts[0]);
    definition.aliases = std::move(aliases);
    definition.usesQueryInput = false;
    definition.description = std::move(texts[1]);
    definition.parameters = std::move(parameters);
    definition.script = std::move(texts[2]);
    definition.isEnabled = enabled == value.end() || enabled->get<bool>();
    return definition;
}

} // namespace

std::string CommandMCPTools::operationName(std::string_view toolName) {
    if (toolName == "search_command_runs")
        return "searchRuns";
    if (toolName == "get_command_run")
        return "getRun";
    if (toolName == "list_commands")
        return "list";
    constexpr std::string_view suffix = "_command";
    if (toolName.size() < suffix.size())
        return {};
    return std::string(toolName.substr(0, toolName.size() - suffix.size()));
}

void CommandMCPTools::rejectUnknown(const json& object, const std::set<std::string>& allowed,
                                    const std::string& path) {
    for (const auto& [key, value] : object.items()) {
        if (!allowed.contains(key))
            refuse("Unknown field " + path + "." + key + ".");
    }
}

CommandDefinition CommandMCPTools::parseDefinition(const json& value) {
    if (!value.is_object())
        refuse("definition must be an object.");
    return value.contains("triggerPhrase") ? simpleDefinition(value) : legacyDefinition(value);
}

} // namespace vell::mcp
