// The summary tool's argument checks and how the exchange's errors read to the agent.

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellMCPServer/Tools/NoteSummaryMCPTools.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vell::mcp {
namespace {

using nlohmann::json;

const std::string noteText = "0A1B2C3D-0000-4000-8000-00000000ABCD";

json saveArguments(json markdown = "## Summary\nDone.") {
    return {{"note_id", noteText},
            {"expected_summary_revision", "rev-1"},
            {"markdown", std::move(markdown)}};
}

std::pair<std::string, std::string> refusal(const json& arguments) {
    try {
        NoteSummaryMCPTools::writeRequest(arguments, "Claude");
    } catch (const SummaryToolError& error) {
        return {error.code(), error.message()};
    }
    return {};
}

TEST(NoteSummaryToolTest, ArgumentsAreCheckedInOrderWithTheirMessages) {
    const std::string inv = "invalid_arguments";
    const std::string badID = "note_id must be an Vell One note ID.";
    const std::string badRevision =
        "expected_summary_revision must be the summary_revision read_note returned.";
    json withoutMarkdown = saveArguments();
    withoutMarkdown.erase("markdown");
    const auto with = [](const std::string& key, json value) {
        json arguments = saveArguments();
        arguments[key] = std::move(value);
        return arguments;
    };
    const std::pair<json, std::pair<std::string, std::string>> rows[] = {
        {{{"title", "x"}}, {inv, "Unknown argument: title."}},
        {{{"zeta", 1}, {"alpha", 2}, {"note_id", noteText}}, {inv, "Unknown argument: alpha."}},
        {json::object(), {inv, badID}},
        {with("note_id", 7), {inv, badID}},
        {with("note_id", "abc"), {inv, badID}},
        {with("expected_summary_revision", ""), {inv, badRevision}},
        {with("expected_summary_revision", 3), {inv, badRevision}},
        {with("expected_summary_revision", std::string(129, 'r')), {inv, badRevision}},
        {withoutMarkdown, {inv, "markdown must be a string."}},
        {with("markdown", " \t\r\n "), {inv, "markdown must contain text."}},
        {with("markdown", std::string(20001, 'm')),
         {"summary_too_long", "The summary has 20001 characters. Keep it under 20000."}},
    };
    for (const auto& [arguments, expected] : rows)
        EXPECT_EQ(refusal(arguments), expected) << arguments;
}

TEST(NoteSummaryToolTest, TheMarkdownIsNormalisedBeforeItIsSent) {
    const auto request =
        NoteSummaryMCPTools::writeRequest(saveArguments("  a\r\nb\rc\u0007\td\u200D\n  "), "Codex");
    EXPECT_EQ(request.noteID.rawValue.uuidString(), noteText);
    EXPECT_EQ(request.expectedSummaryRevision, "rev-1");
    EXPECT_EQ(request.markdown, "a\nb\nc\td");
    EXPECT_EQ(request.writtenBy, "Codex");

    // 20,000 characters pass; a flag of two scalars is one character.
    std::string flags;
    for (int i = 0; i < 20000; ++i)
        flags += "\U0001F1E9\U0001F1EA";
    EXPECT_NO_THROW(NoteSummaryMCPTools::writeRequest(saveArguments(flags), "x"));
    EXPECT_NO_THROW(NoteSummaryMCPTools::writeRequest(
        [] {
            json arguments = saveArguments();
            arguments["expected_summary_revision"] = std::string(128, 'r');
            arguments["note_id"] = "0a1b2c3d-0000-4000-8000-00000000abcd";
            return arguments;
        }(),
        "x"));
}

TEST(NoteSummaryToolTest, ExchangeErrorsReadAsSummaryErrors) {
    const std::pair<CommandAuthoringError, std::string> rows[] = {
        {{"app_not_running", "Open Vell One to manage commands, then retry."},
         "app_not_running: Open Vell One to save a summary, then try again."},
        {{"command_result_unknown", "x"},
         "summary_result_unknown: The connection ended before a result arrived. Read the note to "
         "see whether the summary was saved."},
        {{"command_access_disabled", "x"},
         "agent_access_disabled: AI app access is off in Vell One Settings \u2192 Connections."},
        {{"summary_changed", "Another summary was saved."},
         "summary_changed: Another summary was saved."},
    };
    for (const auto& [error, text] : rows) {
        const json result = NoteSummaryMCPTools::failure(error);
        EXPECT_EQ(result,
                  json({{"content", {{{"type", "text"}, {"text", text}}}}, {"isError", true}}));
    }
}

} // namespace
} // namespace vell::mcp
