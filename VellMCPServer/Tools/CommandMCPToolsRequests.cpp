// Turning a command tool call into one request to the application, and its answer into the
// tool's result.

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandAuthoringRequest.hpp"
#include "VellCore/Commands/CommandAuthoringResponse.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellMCPServer/Tools/CommandMCPTools.hpp"

#include <nlohmann/json.hpp>

namespace vell::mcp {

using nlohmann::json;

namespace {

[[noreturn]] void refuse(std::string message) {
    throw CommandAuthoringError("invalid_arguments", std::move(message));
}

std::optional<UUID> uuid(const json& arguments, const std::string& key) {
    const auto value = arguments.find(key);
    if (value == arguments.end())
        return std::nullopt;
    const auto parsed = value->is_string() ? UUID::parse(value->get<std::string>()) : std::nullopt;
    if (!parsed)
        refuse(key + " must be a UUID.");
    return parsed;
}

std::optional<CommandArguments> legacyArguments(const json& arguments) {
    const auto given = arguments.find("arguments");
    if (given == arguments.end())
        return std::nullopt;
    if (!given->is_object())
        refuse("arguments must contain only text, numbers, or booleans.");
    CommandArguments values;
    for (const auto& [key, value] : given->items()) {
        if (value.is_boolean())
            values[key] = CommandValue::boolean(value.get<bool>());
        else if (value.is_number())
            values[key] = CommandValue::number(value.get<double>());
        else if (value.is_string())
            values[key] = CommandValue::string(value.get<std::string>());
        else
            refuse("arguments must contain only text, numbers, or booleans.");
    }
    return values;
}

const json* catalogueTool(std::string_view name) {
    for (const auto& tool : CommandMCPTools::tools())
        if (tool["name"] == name)
            return &tool;
    return nullptr;
}

// The summary form of a command the tools show for query-input commands: "name" and "aliases"
// under the names the tools use, the legacy fields gone.
void rename(json& object, const char* from, const char* to) {
    const auto value = object.find(from);
    if (value == object.end()) {
        object.erase(to);
        return;
    }
    json moved = std::move(*value);
    object.erase(from);
    object[to] = std::move(moved);
}

} // namespace

CommandAuthoringRequest CommandMCPTools::request(std::string_view name, const json& arguments) {
    using Operation = CommandAuthoringRequest::Operation;
    const std::string operationText = operationName(name);
    const auto operation = fromRawValue<Operation>(operationText);
    const json* tool = operation ? catalogueTool(name) : nullptr;
    if (!tool)
        refuse("Unknown command tool.");
    const json& schema = (*tool)["inputSchema"];
    std::set<std::string> allowed;
    for (const auto& [key, value] : schema["properties"].items())
        allowed.insert(key);
    rejectUnknown(arguments, allowed, "arguments");
    for (const auto& key : schema["required"]) {
        if (!arguments.contains(key.get<std::string>()))
            refuse(key.get<std::string>() + " is required.");
    }

    CommandAuthoringRequest request;
    request.operation = *operation;
    if (const auto definition = arguments.find("definition"); definition != arguments.end())
        request.command = parseDefinition(*definition);
    if (const auto status = arguments.find("status"); status != arguments.end()) {
        request.status = status->is_string()
                             ? fromRawValue<CommandRun::Status>(status->get<std::string>())
                             : std::nullopt;
        if (!request.status)
            refuse("Invalid run status.");
    }
    const std::size_t limit = *operation == Operation::test ? 32768 : 500;
    std::optional<std::string> query;
    if (const auto given = arguments.find("query"); given != arguments.end()) {
        if (!given->is_string() || text::graphemeCount(given->get<std::string>()) > limit)
            refuse("query must be text of at most " + std::to_string(limit) + " characters.");
        query = given->get<std::string>();
    }
    auto legacy = legacyArguments(arguments);
    if (*operation == Operation::test) {
        if (query && legacy)
            refuse("Use query or legacy arguments, not both.");
        if (query)
            request.arguments = CommandArguments{{"query", CommandValue::string(*query)}};
        else
            request.arguments = std::move(legacy);
    } else {
        request.query = std::move(query);
    }
    if (const auto offset = arguments.find("offset"); offset != arguments.end()) {
        if (!offset->is_number_integer() ||
            (!offset->is_number_unsigned() && offset->get<std::int64_t>() < 0) ||
            (offset->is_number_unsigned() && offset->get<std::uint64_t>() > INT64_MAX)) {
            refuse("offset must be a nonnegative integer.");
        }
        request.offset = offset->get<std::int64_t>();
    }
    request.commandID = uuid(arguments, "command_id");
    request.expectedRevision = uuid(arguments, "expected_revision");
    request.runID = uuid(arguments, "run_id");
    return request;
}

json CommandMCPTools::result(const CommandAuthoringResponse& response) {
    const JSONEncodingOptions options{.dates = JSONDateEncoding::iso8601};
    json shaped;
    encodeJSONValue(response, shaped, options);
    if (!shaped.is_object())
        shaped = json::object();
    if (const auto command = shaped.find("command");
        command != shaped.end() && command->is_object() &&
        command->value("usesQueryInput", json()) == true) {
        rename(*command, "name", "triggerPhrase");
        rename(*command, "aliases", "additionalTriggerPhrases");
        for (const char* key : {"usesQueryInput", "description", "parameters"})
            command->erase(key);
    }
    if (const auto commands = shaped.find("commands");
        commands != shaped.end() && commands->is_array()) {
        for (auto& summary : *commands) {
            if (!summary.is_object())
                summary = json::object();
            rename(summary, "name", "triggerPhrase");
            summary.erase("toolName");
            summary.erase("description");
        }
    }
    const std::string text = writeJSON(shaped, options);
    return {{"content", json::array({{{"type", "text"}, {"text", text}}})},
            {"structuredContent", std::move(shaped)},
            {"isError", response.error.has_value()}};
}

} // namespace vell::mcp
