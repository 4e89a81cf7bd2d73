// The summary tool's description and the summary prompts.

#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Notes/NoteSummaryTemplate.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellMCPServer/Protocol/ProtocolError.hpp"
#include "VellMCPServer/Tools/NoteSummaryMCPTools.hpp"

#include <nlohmann/json.hpp>

namespace vell::mcp {

using nlohmann::json;

const json& NoteSummaryMCPTools::tool() {
    static const json value = [] {
        json input = {
            {"type", "object"},
            {"properties",
             {{"note_id", {{"type", "string"}, {"format", "uuid"}}},
              {"expected_summary_revision",
               {{"type", "string"},
                {"description", "The summary_revision read_note returned. Rejected only if a "
                                "summary was saved or removed since."}}},
              {"markdown",
               {{"type", "string"},
                {"minLength", 1},
                {"maxLength", 20000},
                {"description",
                 "The summary as plain Markdown. HTML is shown as text, not run."}}}}},
            {"required", {"note_id", "expected_summary_revision", "markdown"}},
            {"additionalProperties", false}};
        const json text = {{"type", "string"}};
        json output = {
            {"type", "object"},
            {"properties",
             {{"note_id", text},
              {"summary_revision", text},
              {"written_by", text},
              {"written_at", {{"type", "string"}, {"format", "date-time"}}},
              {"characters", {{"type", "integer"}, {"minimum", 1}}}}},
            {"required", {"note_id", "summary_revision", "written_by", "written_at", "characters"}},
            {"additionalProperties", false}};
        return json{
            {"name", "save_note_summary"},
            {"title", "Save a Summary to an Vell One Note"},
            {"description",
             "Save Markdown as the Summary of one Vell One note, replacing any earlier summary. "
             "Read the note with read_note first and pass its summary_revision, which changes "
             "only when a summary is saved or removed, so a growing transcript or new typed notes "
             "never block a save. Never changes the user's notes or transcript. Vell One must be "
             "open."},
            {"inputSchema", std::move(input)},
            {"outputSchema", std::move(output)},
            {"annotations",
             {{"destructiveHint", true},
              {"idempotentHint", true},
              {"openWorldHint", false},
              {"readOnlyHint", false}}}};
    }();
    return value;
}

const json& NoteSummaryMCPTools::prompts() {
    static const json list = [] {
        json prompts = json::array();
        for (const auto& summaryTemplate : NoteSummaryTemplate::builtIn()) {
            json argument = {{"name", "note_id"},
                             {"title", "Note"},
                             {"description", "An Vell One note ID, or words that describe the "
                                             "note. Leave empty for the most recent meeting."},
                             {"required", false}};
            prompts.push_back({{"name", summaryTemplate.id},
                               {"title", summaryTemplate.title},
                               {"description", summaryTemplate.description},
                               {"arguments", json::array({std::move(argument)})}});
        }
        return prompts;
    }();
    return list;
}

json NoteSummaryMCPTools::prompt(const json& params) {
    const auto name = params.find("name");
    if (name == params.end() || !name->is_string())
        throw ProtocolError::invalidParams("name must be a string.");
    const auto summaryTemplate = NoteSummaryTemplate::templateWithID(name->get<std::string>());
    if (!summaryTemplate)
        throw ProtocolError::invalidParams("Unknown Vell One prompt.");
    json arguments = json::object();
    if (const auto given = params.find("arguments"); given != params.end() && !given->is_null()) {
        if (!given->is_object())
            throw ProtocolError::invalidParams("arguments must be an object.");
        arguments = *given;
    }
    // Object keys iterate in ascending order, so the first unknown key met is the first in order.
    for (const auto& [key, value] : arguments.items()) {
        if (key != "note_id")
            throw ProtocolError::invalidParams("Unknown argument: " + key + ".");
        if (!value.is_string())
            throw ProtocolError::invalidParams("note_id must be a string.");
    }
    const std::string given = arguments.value("note_id", std::string());
    const std::string trimmed(text::trimmingWhitespacesAndNewlines(given));
    NoteSummaryNoteReference reference = NoteSummaryNoteReference::mostRecent();
    if (const auto uuid = UUID::parse(trimmed))
        reference = NoteSummaryNoteReference::note(ArtifactID{*uuid}, std::nullopt);
    else if (!trimmed.empty())
        reference = NoteSummaryNoteReference::described(trimmed);
    json message = {{"role", "user"},
                    {"content", {{"type", "text"}, {"text", summaryTemplate->prompt(reference)}}}};
    return {{"description", summaryTemplate->description},
            {"messages", json::array({std::move(message)})}};
}

} // namespace vell::mcp
