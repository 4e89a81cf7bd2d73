#pragma once

// The helper's tool service: the tool list, and every "tools/call" the server passes on. It
// looks the tool up, checks that agent access is on, runs the note tools on the notes reader
// (and the summary and command tools over the command call), and shapes every outcome into one
// of two tool results: a success (the output record as pretty JSON text and as structured
// content) or a failure (one text "code: message", isError true). Only an unknown tool, a
// cancellation and what the summary tool lets through reach the agent as protocol errors.
//
// Threading: an actor; `call` runs on its serial executor and suspends while the store or the
// application works, so calls interleave. It keeps no state between calls. The static members
// are built once, on first use, and only read afterwards; any thread.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Protocols/AgentNoteReading.hpp"
#include "VellMCPServer/Tools/CommandCall.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vell::mcp {

class VellMCPService {
public:
    using AccessCheck = std::function<bool()>;
    // The client information of the initialise request, or none before it.
    using ClientInfo = std::function<std::optional<nlohmann::json>()>;

    VellMCPService(std::shared_ptr<AgentNoteReading> notes, AccessCheck accessIsEnabled,
                   CommandCall commandCall, ClientInfo client);
    VellMCPService(const VellMCPService&) = delete;
    VellMCPService& operator=(const VellMCPService&) = delete;

    // The tool list, in order.
    static const nlohmann::json& tools();
    // The note paragraph of the server's instructions.
    static const std::string& instructions();

    // One "tools/call": its params ({"name", "arguments"?}) to the tool result.
    Task<nlohmann::json> call(nlohmann::json params);

    // The two result shapes.
    static nlohmann::json failure(std::string_view code, std::string_view message);
    static nlohmann::json success(const nlohmann::json& output);
    // The JSON text of a success result: pretty, keys sorted, slashes not escaped.
    static std::string outputText(const nlohmann::json& output);

    // Argument readers of the note tools; each throws ToolInputError with the key's message.
    static void rejectUnknown(const nlohmann::json& arguments,
                              const std::set<std::string>& allowed);
    static std::optional<std::string> optionalString(const nlohmann::json& arguments,
                                                     const std::string& key);
    static std::optional<std::int64_t> optionalInt(const nlohmann::json& arguments,
                                                   const std::string& key);
    static std::optional<std::string> requiredString(const nlohmann::json& arguments,
                                                     const std::string& key);
    static std::optional<Date> optionalDate(const nlohmann::json& arguments,
                                            const std::string& key);
    // An RFC 3339 date-time with a zone ("Z" or "+hh:mm"), with or without fractional seconds.
    static std::optional<Date> parseTimestamp(std::string_view text);
    // The form every time the tools write takes: UTC with milliseconds, "Z".
    static std::string timestamp(Date date);

    // The two note tools (their descriptions and their work).
    static const nlohmann::json& searchNotesTool();
    static const nlohmann::json& readNoteTool();
    static const nlohmann::json& textChunkSchema();
    static const nlohmann::json& summaryChunkSchema();
    Task<nlohmann::json> search(nlohmann::json arguments);
    Task<nlohmann::json> read(nlohmann::json arguments);

private:
    Task<nlohmann::json> callNoteTool(std::string name, nlohmann::json arguments);
    Task<nlohmann::json> callCommandTool(std::string name, nlohmann::json arguments);
    // The writer's name of a summary: the connected client's title or name, in display form.
    std::string writerName() const;

    SerialExecutor executor_;
    CommandCall commandCall_;
    std::shared_ptr<AgentNoteReading> notes_;
    AccessCheck accessIsEnabled_;
    ClientInfo client_;
};

} // namespace vell::mcp
