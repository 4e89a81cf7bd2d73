// The two read-only note tools: "search_notes" and "read_note".

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellMCPServer/Tools/NoteToolOutputs.hpp"
#include "VellMCPServer/Tools/ToolInputError.hpp"
#include "VellMCPServer/Tools/VellMCPService.hpp"

namespace vell::mcp {

using nlohmann::json;

namespace {

const json readOnlyAnnotations = {{"readOnlyHint", true}, {"destructiveHint", false}};

json stringSchema() {
    return {{"type", "string"}};
}

json formatted(const char* format) {
    return {{"type", "string"}, {"format", format}};
}

json kindSchema() {
    return {{"type", "string"}, {"enum", {"meeting", "voice_note"}}};
}

json fieldEnumSchema() {
    return {{"type", "string"}, {"enum", {"title", "user_notes", "transcript", "summary"}}};
}

json boolean() {
    return {{"type", "boolean"}};
}

json counter() {
    return {{"type", "integer"}, {"minimum", 0}};
}

template <class Output> json outputJSON(const Output& output) {
    json value;
    encodeJSONValue(output, value);
    return value;
}

} // namespace

const json& VellMCPService::searchNotesTool() {
    static const json tool = [] {
        json input = {
            {"type", "object"},
            {"additionalProperties", false},
            {"properties",
             {{"query", {{"type", "string"}, {"maxLength", 500}}},
              {"kind", kindSchema()},
              {"created_after", formatted("date-time")},
              {"created_before", formatted("date-time")},
              {"updated_after", formatted("date-time")},
              {"updated_before", formatted("date-time")},
              {"sort",
               {{"type", "string"}, {"enum", {"relevance", "created_desc", "updated_desc"}}}},
              {"limit", {{"type", "integer"}, {"minimum", 1}, {"maximum", 50}, {"default", 10}}},
              {"cursor", stringSchema()}}}};
        json snippet = {{"type", "object"},
                        {"required", {"field", "text"}},
                        {"additionalProperties", false},
                        {"properties", {{"field", fieldEnumSchema()}, {"text", stringSchema()}}}};
        json note = {{"type", "object"},
                     {"additionalProperties", false},
                     {"required",
                      {"note_id", "title", "kind", "created_at", "updated_at", "snippets",
                       "matched_fields", "has_user_notes", "has_transcript", "has_audio"}},
                     {"properties",
                      {{"note_id", formatted("uuid")},
                       {"title", stringSchema()},
                       {"kind", kindSchema()},
                       {"created_at", formatted("date-time")},
                       {"updated_at", formatted("date-time")},
                       {"snippets", {{"type", "array"}, {"items", snippet}}},
                       {"matched_fields", {{"type", "array"}, {"items", fieldEnumSchema()}}},
                       {"has_user_notes", boolean()},
                       {"has_transcript", boolean()},
                       {"has_audio", boolean()}}}};
        json output = {{"type", "object"},
                       {"required", {"notes"}},
                       {"additionalProperties", false},
                       {"properties",
                        {{"notes", {{"type", "array"}, {"items", note}}},
                         {"next_cursor", {{"type", {"string", "null"}}}}}}};
        return json{{"name", "search_notes"},
                    {"title", "Search Vell One Notes"},
                    {"description", "Find Vell One notes by words, title, note type, or time "
                                    "without loading full transcripts."},
                    {"annotations", readOnlyAnnotations},
                    {"inputSchema", std::move(input)},
                    {"outputSchema", std::move(output)}};
    }();
    return tool;
}

const json& VellMCPService::textChunkSchema() {
    static const json schema = {
        {"type", {"object", "null"}},
        {"required", {"text", "start_character", "end_character", "total_characters"}},
        {"additionalProperties", false},
        {"properties",
         {{"text", stringSchema()},
          {"start_character", counter()},
          {"end_character", counter()},
          {"total_characters", counter()}}}};
    return schema;
}

const json& VellMCPService::summaryChunkSchema() {
    static const json schema = [] {
        json chunk = textChunkSchema();
        chunk["properties"]["written_by"] = stringSchema();
        chunk["properties"]["written_at"] = formatted("date-time");
        chunk["required"] = {"text",       "start_character", "end_character", "total_characters",
                             "written_by", "written_at"};
        return chunk;
    }();
    return schema;
}

const json& VellMCPService::readNoteTool() {
    static const json tool = [] {
        json input = {
            {"type", "object"},
            {"required", {"note_id"}},
            {"additionalProperties", false},
            {"properties",
             {{"note_id", formatted("uuid")},
              {"cursor", stringSchema()},
              {"max_characters",
               {{"type", "integer"}, {"minimum", 1}, {"maximum", 50000}, {"default", 20000}}}}}};
        json moment = {{"type", "object"},
                       {"required", {"seconds", "time", "text"}},
                       {"additionalProperties", false},
                       {"properties",
                        {{"seconds", {{"type", "number"}, {"minimum", 0}}},
                         {"time", stringSchema()},
                         {"text", stringSchema()}}}};
        json output = {
            {"type", "object"},
            {"additionalProperties", false},
            {"required",
             {"note_id", "title", "kind", "created_at", "updated_at", "has_audio", "revision",
              "summary_revision", "returned_characters"}},
            {"properties",
             {{"note_id", formatted("uuid")},
              {"title", stringSchema()},
              {"kind", kindSchema()},
              {"created_at", formatted("date-time")},
              {"updated_at", formatted("date-time")},
              {"has_audio", boolean()},
              {"revision", stringSchema()},
              {"user_notes", textChunkSchema()},
              {"transcript", textChunkSchema()},
              {"summary", summaryChunkSchema()},
              {"summary_revision",
               {{"type", "string"},
                {"description", "Pass to save_note_summary. It changes only when a summary is "
                                "saved or removed."}}},
              {"returned_characters", counter()},
              {"next_cursor", {{"type", {"string", "null"}}}},
              {"header", {{"type", {"string", "null"}}}},
              {"note_moments",
               {{"type", "array"},
                {"description", "When each typed paragraph was started during the recording. "
                                "Read the transcript around a time to expand that note."},
                {"items", moment}}}}}};
        return json{{"name", "read_note"},
                    {"title", "Read an Vell One Note"},
                    {"description",
                     "Read one Vell One note by ID: a YAML header with its title, date, duration, "
                     "calendar event, attendees, and speakers on the first page, the typed notes "
                     "as Markdown, when each typed paragraph was started, a bounded transcript "
                     "chunk, and any saved summary."},
                    {"annotations", readOnlyAnnotations},
                    {"inputSchema", std::move(input)},
                    {"outputSchema", std::move(output)}};
    }();
    return tool;
}

Task<json> VellMCPService::search(json arguments) {
    co_await resumeOn(executor_);
    rejectUnknown(arguments, {"query", "kind", "created_after", "created_before", "updated_after",
                              "updated_before", "sort", "limit", "cursor"});
    AgentNoteSearchRequest request;
    request.query = optionalString(arguments, "query").value_or("");
    if (text::graphemeCount(request.query) > 500)
        throw ToolInputError("query must contain no more than 500 characters.");
    if (const auto kind = optionalString(arguments, "kind")) {
        if (*kind == "meeting")
            request.kind = NoteKind::meeting;
        else if (*kind == "voice_note")
            request.kind = NoteKind::voiceNote;
        else
            throw ToolInputError("kind must be meeting or voice_note.");
    }
    const auto sort = optionalString(arguments, "sort");
    if (!sort) {
        request.sort = text::trimmingWhitespacesAndNewlines(request.query).empty()
                           ? AgentNoteSort::updatedDescending
                           : AgentNoteSort::relevance;
    } else if (*sort == "relevance") {
        request.sort = AgentNoteSort::relevance;
    } else if (*sort == "created_desc") {
        request.sort = AgentNoteSort::createdDescending;
    } else if (*sort == "updated_desc") {
        request.sort = AgentNoteSort::updatedDescending;
    } else {
        throw ToolInputError("sort must be relevance, created_desc, or updated_desc.");
    }
    request.createdAfter = optionalDate(arguments, "created_after");
    request.createdBefore = optionalDate(arguments, "created_before");
    request.updatedAfter = optionalDate(arguments, "updated_after");
    request.updatedBefore = optionalDate(arguments, "updated_before");
    request.limit = optionalInt(arguments, "limit").value_or(10);
    request.cursor = optionalString(arguments, "cursor");

    const AgentNoteSearchPage page = co_await notes_->searchNotes(std::move(request));
    const SearchNotesOutput output = SearchNotesOutput::from(page);
    co_return success(outputJSON(output));
}

Task<json> VellMCPService::read(json arguments) {
    co_await resumeOn(executor_);
    rejectUnknown(arguments, {"note_id", "cursor", "max_characters"});
    const auto noteID = requiredString(arguments, "note_id");
    const auto uuid = noteID ? UUID::parse(*noteID) : std::nullopt;
    if (!uuid)
        throw ToolInputError("note_id must be an Vell One note ID.");
    AgentNoteReadRequest request;
    request.id = ArtifactID{*uuid};
    request.maximumCharacters = optionalInt(arguments, "max_characters").value_or(20000);
    request.cursor = optionalString(arguments, "cursor");

    const AgentNoteReadPage page = co_await notes_->readNote(std::move(request));
    const ReadNoteOutput output = ReadNoteOutput::from(page);
    co_return success(outputJSON(output));
}

} // namespace vell::mcp
