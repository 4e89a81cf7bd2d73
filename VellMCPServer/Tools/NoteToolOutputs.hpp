#pragma once

// The result records of the two note tools, with their snake-case JSON keys. Absent optional
// members are left out, never written as null; times are written as UTC date-times with
// milliseconds and "Z". Values; any thread.

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Notes/AgentNoteReadPage.hpp"
#include "VellCore/Notes/AgentNoteSearchPage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell::mcp {

struct SnippetOutput {
    std::string field;
    std::string text;
};

struct SearchNoteOutput {
    std::string noteID;
    std::string title;
    std::string kind;
    std::string createdAt;
    std::string updatedAt;
    std::vector<SnippetOutput> snippets;
    std::vector<std::string> matchedFields;
    bool hasUserNotes = false;
    bool hasTranscript = false;
    bool hasAudio = false;
};

struct SearchNotesOutput {
    std::vector<SearchNoteOutput> notes;
    std::optional<std::string> nextCursor;

    static SearchNotesOutput from(const AgentNoteSearchPage& page);
};

struct TextChunkOutput {
    std::string text;
    std::int64_t startCharacter = 0;
    std::int64_t endCharacter = 0;
    std::int64_t totalCharacters = 0;
};

struct SummaryChunkOutput {
    std::string text;
    std::int64_t startCharacter = 0;
    std::int64_t endCharacter = 0;
    std::int64_t totalCharacters = 0;
    std::string writtenBy;
    std::string writtenAt;
};

struct NoteMomentOutput {
    double seconds = 0;
    std::string time;
    std::string text;
};

struct ReadNoteOutput {
    std::string noteID;
    std::string title;
    std::string kind;
    std::string createdAt;
    std::string updatedAt;
    bool hasAudio = false;
    std::string revision;
    std::optional<TextChunkOutput> userNotes;
    std::optional<TextChunkOutput> transcript;
    std::int64_t returnedCharacters = 0;
    std::optional<std::string> nextCursor;
    std::optional<std::string> header;
    std::optional<SummaryChunkOutput> summary;
    std::string summaryRevision;
    std::vector<NoteMomentOutput> noteMoments;

    static ReadNoteOutput from(const AgentNoteReadPage& page);
};

// "meeting" or "voice_note".
std::string toolKindName(NoteKind kind);

void encode(JSONEncoder& e, const SnippetOutput& v);
void encode(JSONEncoder& e, const SearchNoteOutput& v);
void encode(JSONEncoder& e, const SearchNotesOutput& v);
void encode(JSONEncoder& e, const TextChunkOutput& v);
void encode(JSONEncoder& e, const SummaryChunkOutput& v);
void encode(JSONEncoder& e, const NoteMomentOutput& v);
void encode(JSONEncoder& e, const ReadNoteOutput& v);
void decode(const JSONDecoder& d, SnippetOutput& v);
void decode(const JSONDecoder& d, SearchNoteOutput& v);
void decode(const JSONDecoder& d, SearchNotesOutput& v);
void decode(const JSONDecoder& d, TextChunkOutput& v);
void decode(const JSONDecoder& d, SummaryChunkOutput& v);
void decode(const JSONDecoder& d, NoteMomentOutput& v);
void decode(const JSONDecoder& d, ReadNoteOutput& v);

} // namespace vell::mcp
