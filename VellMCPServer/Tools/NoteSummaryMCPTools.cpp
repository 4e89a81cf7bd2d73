// The summary tool: checking its arguments, and turning the application's answer into a result.

#include "VellMCPServer/Tools/NoteSummaryMCPTools.hpp"

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Notes/NoteSummary.hpp"
#include "VellCore/Notes/NoteSummaryInput.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellMCPServer/Tools/VellMCPService.hpp"

#include <nlohmann/json.hpp>

namespace vell::mcp {

using nlohmann::json;

void encode(JSONEncoder& e, const SavedSummaryOutput& v) {
    e.field("note_id", v.noteID);
    e.field("summary_revision", v.summaryRevision);
    e.field("written_by", v.writtenBy);
    e.field("written_at", v.writtenAt);
    e.field("characters", v.characters);
}

void decode(const JSONDecoder& d, SavedSummaryOutput& v) {
    d.field("note_id", v.noteID);
    d.field("summary_revision", v.summaryRevision);
    d.field("written_by", v.writtenBy);
    d.field("written_at", v.writtenAt);
    d.field("characters", v.characters);
}

NoteSummaryWriteRequest NoteSummaryMCPTools::writeRequest(const json& arguments,
                                                          const std::string& writtenBy) {
    const auto refuse = [](std::string message) {
        return SummaryToolError("invalid_arguments", std::move(message));
    };
    for (const auto& [key, value] : arguments.items()) {
        if (key != "note_id" && key != "expected_summary_revision" && key != "markdown")
            throw refuse("Unknown argument: " + key + ".");
    }
    const auto noteID = arguments.find("note_id");
    const auto uuid = noteID != arguments.end() && noteID->is_string()
                          ? UUID::parse(noteID->get<std::string>())
                          : std::nullopt;
    if (!uuid)
        throw refuse("note_id must be an Vell One note ID.");
    const auto revision = arguments.find("expected_summary_revision");
    if (revision == arguments.end() || !revision->is_string() ||
        revision->get_ref<const std::string&>().empty() ||
        text::graphemeCount(revision->get_ref<const std::string&>()) > 128) {
        throw refuse("expected_summary_revision must be the summary_revision read_note returned.");
    }
    const auto markdown = arguments.find("markdown");
    if (markdown == arguments.end() || !markdown->is_string())
        throw refuse("markdown must be a string.");
    std::string normalized;
    try {
        normalized = NoteSummaryInput::normalizedMarkdown(markdown->get<std::string>());
    } catch (const NoteSummaryInputError& error) {
        if (error.kind() == NoteSummaryInputError::Case::empty)
            throw refuse("markdown must contain text.");
        throw SummaryToolError("summary_too_long",
                               "The summary has " + std::to_string(error.characters()) +
                                   " characters. Keep it under " +
                                   std::to_string(NoteSummary::maximumCharacters) + ".");
    }
    return NoteSummaryWriteRequest{.noteID = ArtifactID{*uuid},
                                   .expectedSummaryRevision = revision->get<std::string>(),
                                   .markdown = std::move(normalized),
                                   .writtenBy = writtenBy};
}

json NoteSummaryMCPTools::failure(std::string_view code, std::string_view message) {
    return VellMCPService::failure(code, message);
}

json NoteSummaryMCPTools::failure(const CommandAuthoringError& error) {
    if (error.code() == "app_not_running")
        return failure("app_not_running", "Open Vell One to save a summary, then try again.");
    if (error.code() == "command_result_unknown") {
        return failure("summary_result_unknown", "The connection ended before a result arrived. "
                                                 "Read the note to see whether the summary was "
                                                 "saved.");
    }
    if (error.code() == "command_access_disabled") {
        return failure("agent_access_disabled",
                       "AI app access is off in Vell One Settings \u2192 Connections.");
    }
    return failure(error.code(), error.message());
}

} // namespace vell::mcp

namespace vell::mcp {

namespace {

const char* const connectionEnded = "The connection ended before a result arrived. Read the note "
                                    "to see whether the summary was saved.";

json savedOutput(const NoteSummaryWriteResult& saved, const NoteSummary& summary) {
    const SavedSummaryOutput output{
        .noteID = saved.noteID.rawValue.description(),
        .summaryRevision = saved.summaryRevision,
        .writtenBy = summary.writtenBy,
        .writtenAt = summary.writtenAt.iso8601String(true),
        .characters = static_cast<std::int64_t>(text::graphemeCount(summary.markdown))};
    json value;
    encodeJSONValue(output, value);
    return value;
}

} // namespace

Task<json> NoteSummaryMCPTools::call(json arguments, std::string writtenBy, CommandCall bridge) {
    CommandAuthoringRequest request;
    try {
        request.operation = CommandAuthoringRequest::Operation::saveNoteSummary;
        request.noteSummary = writeRequest(arguments, writtenBy);
    } catch (const SummaryToolError& error) {
        co_return failure(error.code(), error.message());
    }
    std::optional<CommandAuthoringResponse> response;
    std::optional<json> failed;
    try {
        response = co_await bridge(std::move(request));
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const CommandAuthoringError& error) {
        failed = failure(error);
    } catch (const std::exception&) {
        failed = failure("summary_result_unknown", connectionEnded);
    }
    if (failed)
        co_return *failed;
    if (response->error)
        co_return failure(*response->error);
    if (!response->noteSummary || !response->noteSummary->summary) {
        co_return failure("summary_result_unknown", "Vell One did not confirm the save. Read the "
                                                    "note to see whether the summary was saved.");
    }
    co_return VellMCPService::success(
        savedOutput(*response->noteSummary, *response->noteSummary->summary));
}

} // namespace vell::mcp
