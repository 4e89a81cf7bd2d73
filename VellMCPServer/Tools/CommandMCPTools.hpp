#pragma once

// The nine command tools the helper offers (listing, reading, checking, creating, changing,
// deleting and test-running the user's launcher scripts, and reading their runs), the
// authoring guide served as the helper's one resource, and the command paragraph of the
// server's instructions. The catalogue is fixed: built once on first use, read-only afterwards;
// any thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vell {
struct CommandDefinition;
struct CommandAuthoringRequest;
struct CommandAuthoringResponse;
} // namespace vell

namespace vell::mcp {

struct CommandMCPTools {
    CommandMCPTools() = delete;

    static constexpr std::string_view guideURI = "vell://commands/authoring";

    // The operations that have a tool, in tool-list order.
    static const std::vector<std::string>& operations();
    // "list_commands", "search_command_runs", "get_command_run", else operation + "_command".
    static std::string toolName(std::string_view operation);

    static const nlohmann::json& tools();
    static const nlohmann::json& definitionSchema();
    static const nlohmann::json& resultSchema();
    static const std::string& guide();
    static const std::string& instructions();

    // The operation a tool name stands for (not checked against the catalogue).
    static std::string operationName(std::string_view toolName);
    // Fails with "Unknown field <path>.<key>." for a key of `object` outside `allowed`.
    static void rejectUnknown(const nlohmann::json& object, const std::set<std::string>& allowed,
                              const std::string& path);
    // The "definition" argument, in its simple or legacy form, as a new definition (fresh id,
    // revision and time). Throws CommandAuthoringError "invalid_arguments".
    static CommandDefinition parseDefinition(const nlohmann::json& value);

    // The request for a call of the tool `name` with `arguments` (an object). Throws
    // CommandAuthoringError "invalid_arguments" with the first rule the arguments break.
    static CommandAuthoringRequest request(std::string_view name, const nlohmann::json& arguments);
    // The tool result of an answer: its JSON with the commands in the tools' own shape, as text
    // and as structured content, and isError exactly when the answer carries an error.
    static nlohmann::json result(const CommandAuthoringResponse& response);
};

} // namespace vell::mcp
