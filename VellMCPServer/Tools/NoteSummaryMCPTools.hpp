#pragma once

// The helper's one writing tool, "save_note_summary", and one prompt per built-in summary
// template. The tool never touches the database: it checks and normalises its arguments and
// sends one save request to the running application, whose answer becomes the tool's result.
// A prompt puts the note reference into words; it never looks the note up.
//
// Stateless; the tool description and the prompt list are built once on first use. Any thread.

#include <nlohmann/json_fwd.hpp>

namespace vell::mcp {

struct NoteSummaryMCPTools {
    NoteSummaryMCPTools() = delete;

    static const nlohmann::json& tool();
    // The "prompts/list" entries, in the built-in templates' order.
    static const nlohmann::json& prompts();
    // The "prompts/get" result for its params ({"name", "arguments"?}); throws the protocol's
    // invalid-params error for an unknown prompt or argument.
    static nlohmann::json prompt(const nlohmann::json& params);
};

} // namespace vell::mcp
