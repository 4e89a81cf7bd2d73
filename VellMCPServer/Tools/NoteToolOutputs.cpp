#include "VellMCPServer/Tools/NoteToolOutputs.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell::mcp {

namespace {

std::string fieldName(AgentNoteField field) {
    switch (field) {
    case AgentNoteField::title:
        return "title";
    case AgentNoteField::userNotes:
        return "user_notes";
    case AgentNoteField::transcript:
        return "transcript";
    case AgentNoteField::summary:
        break;
    }
    return "summary";
}

std::string timestamp(Date date) {
    return date.iso8601String(true);
}

TextChunkOutput chunkOutput(const AgentNoteTextChunk& chunk) {
    return {.text = chunk.text,
            .startCharacter = chunk.startCharacter,
            .endCharacter = chunk.endCharacter,
            .totalCharacters = chunk.totalCharacters};
}

} // namespace

std::string toolKindName(NoteKind kind) {
    return kind == NoteKind::meeting ? "meeting" : "voice_note";
}

SearchNotesOutput SearchNotesOutput::from(const AgentNoteSearchPage& page) {
    SearchNotesOutput output;
    output.nextCursor = page.nextCursor;
    for (const auto& match : page.notes) {
        SearchNoteOutput note{.noteID = match.id.rawValue.description(),
                              .title = match.title,
                              .kind = toolKindName(match.kind),
                              .createdAt = timestamp(match.createdAt),
                              .updatedAt = timestamp(match.updatedAt),
                              .snippets = {},
                              .matchedFields = {},
                              .hasUserNotes = match.hasUserNotes,
                              .hasTranscript = match.hasTranscript,
                              .hasAudio = match.hasAudio};
        for (const auto& snippet : match.snippets) {
            note.snippets.push_back({.field = fieldName(snippet.field), .text = snippet.text});
            note.matchedFields.push_back(fieldName(snippet.field));
        }
        output.notes.push_back(std::move(note));
    }
    return output;
}

ReadNoteOutput ReadNoteOutput::from(const AgentNoteReadPage& page) {
    ReadNoteOutput output{.noteID = page.id.rawValue.description(),
                          .title = page.title,
                          .kind = toolKindName(page.kind),
                          .createdAt = timestamp(page.createdAt),
                          .updatedAt = timestamp(page.updatedAt),
                          .hasAudio = page.hasAudio,
                          .revision = page.revision,
                          .userNotes = std::nullopt,
                          .transcript = std::nullopt,
                          .returnedCharacters = page.returnedCharacters,
                          .nextCursor = page.nextCursor,
                          .header = page.header,
                          .summary = std::nullopt,
                          .summaryRevision = page.summaryRevision,
                          .noteMoments = {}};
    if (page.userNotes)
        output.userNotes = chunkOutput(*page.userNotes);
    if (page.transcript)
        output.transcript = chunkOutput(*page.transcript);
    if (page.summary) {
        const auto& chunk = page.summary->chunk;
        output.summary = SummaryChunkOutput{.text = chunk.text,
                                            .startCharacter = chunk.startCharacter,
                                            .endCharacter = chunk.endCharacter,
                                            .totalCharacters = chunk.totalCharacters,
                                            .writtenBy = page.summary->writtenBy,
                                            .writtenAt = timestamp(page.summary->writtenAt)};
    }
    for (const auto& moment : page.noteMoments)
        output.noteMoments.push_back(
            {.seconds = moment.seconds, .time = moment.time, .text = moment.text});
    return output;
}

void encode(JSONEncoder& e, const SnippetOutput& v) {
    e.field("field", v.field);
    e.field("text", v.text);
}
void decode(const JSONDecoder& d, SnippetOutput& v) {
    d.field("field", v.field);
    d.field("text", v.text);
}

void encode(JSONEncoder& e, const SearchNoteOutput& v) {
    e.field("note_id", v.noteID);
    e.field("title", v.title);
    e.field("kind", v.kind);
    e.field("created_at", v.createdAt);
    e.field("updated_at", v.updatedAt);
    e.field("snippets", v.snippets);
    e.field("matched_fields", v.matchedFields);
    e.field("has_user_notes", v.hasUserNotes);
    e.field("has_transcript", v.hasTranscript);
    e.field("has_audio", v.hasAudio);
}
void decode(const JSONDecoder& d, SearchNoteOutput& v) {
    d.field("note_id", v.noteID);
    d.field("title", v.title);
    d.field("kind", v.kind);
    d.field("created_at", v.createdAt);
    d.field("updated_at", v.updatedAt);
    d.field("snippets", v.snippets);
    d.field("matched_fields", v.matchedFields);
    d.field("has_user_notes", v.hasUserNotes);
    d.field("has_transcript", v.hasTranscript);
    d.field("has_audio", v.hasAudio);
}

void encode(JSONEncoder& e, const SearchNotesOutput& v) {
    e.field("notes", v.notes);
    e.field("next_cursor", v.nextCursor);
}
void decode(const JSONDecoder& d, SearchNotesOutput& v) {
    d.field("notes", v.notes);
    d.field("next_cursor", v.nextCursor);
}

void encode(JSONEncoder& e, const TextChunkOutput& v) {
    e.field("text", v.text);
    e.field("start_character", v.startCharacter);
    e.field("end_character", v.endCharacter);
    e.field("total_characters", v.totalCharacters);
}
void decode(const JSONDecoder& d, TextChunkOutput& v) {
    d.field("text", v.text);
    d.field("start_character", v.startCharacter);
    d.field("end_character", v.endCharacter);
    d.field("total_characters", v.totalCharacters);
}

void encode(JSONEncoder& e, const SummaryChunkOutput& v) {
    e.field("text", v.text);
    e.field("start_character", v.startCharacter);
    e.field("end_character", v.endCharacter);
    e.field("total_characters", v.totalCharacters);
    e.field("written_by", v.writtenBy);
    e.field("written_at", v.writtenAt);
}
void decode(const JSONDecoder& d, SummaryChunkOutput& v) {
    d.field("text", v.text);
    d.field("start_character", v.startCharacter);
    d.field("end_character", v.endCharacter);
    d.field("total_characters", v.totalCharacters);
    d.field("written_by", v.writtenBy);
    d.field("written_at", v.writtenAt);
}

void encode(JSONEncoder& e, const NoteMomentOutput& v) {
    e.field("seconds", v.seconds);
    e.field("time", v.time);
    e.field("text", v.text);
}
void decode(const JSONDecoder& d, NoteMomentOutput& v) {
    d.field("seconds", v.seconds);
    d.field("time", v.time);
    d.field("text", v.text);
}

void encode(JSONEncoder& e, const ReadNoteOutput& v) {
    e.field("note_id", v.noteID);
    e.field("title", v.title);
    e.field("kind", v.kind);
    e.field("created_at", v.createdAt);
    e.field("updated_at", v.updatedAt);
    e.field("has_audio", v.hasAudio);
    e.field("revision", v.revision);
    e.field("user_notes", v.userNotes);
    e.field("transcript", v.transcript);
    e.field("returned_characters", v.returnedCharacters);
    e.field("next_cursor", v.nextCursor);
    e.field("header", v.header);
    e.field("summary", v.summary);
    e.field("summary_revision", v.summaryRevision);
    e.field("note_moments", v.noteMoments);
}
void decode(const JSONDecoder& d, ReadNoteOutput& v) {
    d.field("note_id", v.noteID);
    d.field("title", v.title);
    d.field("kind", v.kind);
    d.field("created_at", v.createdAt);
    d.field("updated_at", v.updatedAt);
    d.field("has_audio", v.hasAudio);
    d.field("revision", v.revision);
    d.field("user_notes", v.userNotes);
    d.field("transcript", v.transcript);
    d.field("returned_characters", v.returnedCharacters);
    d.field("next_cursor", v.nextCursor);
    d.field("header", v.header);
    d.field("summary", v.summary);
    d.field("summary_revision", v.summaryRevision);
    d.field("note_moments", v.noteMoments);
}

} // namespace vell::mcp
