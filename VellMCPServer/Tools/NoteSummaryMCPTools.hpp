#pragma once

// The helper's one writing tool, "save_note_summary", and one prompt per built-in summary
// template. The tool never touches the database: it checks and normalises its arguments and
// sends one save request to the running application, whose answer becomes the tool's result.
// A prompt puts the note reference into words; it never looks the note up.
//
// Stateless; the tool description and the prompt list are built once on first use. Any thread.

#include "VellCore/Foundation/Error.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Notes/NoteSummaryWriteRequest.hpp"
#include "VellMCPServer/Tools/CommandCall.hpp"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace vell {
class CommandAuthoringError;
}

namespace vell::mcp {

// Why the summary tool refused its arguments; never leaves the tool (it becomes a failure).
class SummaryToolError : public Error {
public:
    SummaryToolError(std::string code, std::string message)
        : Error(std::move(message)), code_(std::move(code)) {}
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// The result of a save, with its snake-case keys (every key always written).
struct SavedSummaryOutput {
    std::string noteID;
    std::string summaryRevision;
    std::string writtenBy;
    std::string writtenAt;
    std::int64_t characters = 0;
};
void encode(JSONEncoder& e, const SavedSummaryOutput& v);
void decode(const JSONDecoder& d, SavedSummaryOutput& v);

struct NoteSummaryMCPTools {
    NoteSummaryMCPTools() = delete;

    static const nlohmann::json& tool();

    // The save request for `arguments`, or a SummaryToolError.
    static NoteSummaryWriteRequest writeRequest(const nlohmann::json& arguments,
                                                const std::string& writtenBy);
    static nlohmann::json failure(std::string_view code, std::string_view message);
    // The failure for an error of the exchange, with the codes the agent reads.
    static nlohmann::json failure(const CommandAuthoringError& error);
    // One save: checks the arguments, sends one request through `bridge` and shapes the
    // answer. Fails only when cancelled or when the saved summary cannot be encoded.
    static Task<nlohmann::json> call(nlohmann::json arguments, std::string writtenBy,
                                     CommandCall bridge);
    // The "prompts/list" entries, in the built-in templates' order.
    static const nlohmann::json& prompts();
    // The "prompts/get" result for its params ({"name", "arguments"?}); throws the protocol's
    // invalid-params error for an unknown prompt or argument.
    static nlohmann::json prompt(const nlohmann::json& params);
};

} // namespace vell::mcp
