#include "VellCore/Notes/AgentNoteSearchPage.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Notes/RecordSupport.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<AgentNoteField, std::string_view> fieldNames[] = {
    {AgentNoteField::title, "title"},
    {AgentNoteField::userNotes, "userNotes"},
    {AgentNoteField::transcript, "transcript"},
    {AgentNoteField::summary, "summary"},
};

} // namespace

std::string_view rawValue(AgentNoteField field) {
    for (const auto& [candidate, name] : fieldNames) {
        if (candidate == field) {
            return name;
        }
    }
    return {};
}

template <> std::optional<AgentNoteField> fromRawValue<AgentNoteField>(std::string_view text) {
    for (const auto& [field, name] : fieldNames) {
        if (name == text) {
            return field;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, AgentNoteField field) {
    encoder.rawValue(field, fieldNames);
}

void decode(const JSONDecoder& decoder, AgentNoteField& field) {
    decoder.rawValue(field, fieldNames);
}

bool operator==(const AgentNoteSnippet& a, const AgentNoteSnippet& b) {
    return a.field == b.field && text::canonicallyEqual(a.text, b.text);
}

bool operator==(const AgentNoteSearchMatch& a, const AgentNoteSearchMatch& b) {
    return a.id == b.id && a.kind == b.kind && text::canonicallyEqual(a.title, b.title) &&
           a.createdAt == b.createdAt && a.updatedAt == b.updatedAt && a.snippets == b.snippets &&
           a.hasUserNotes == b.hasUserNotes && a.hasTranscript == b.hasTranscript &&
           a.hasAudio == b.hasAudio;
}

bool operator==(const AgentNoteSearchPage& a, const AgentNoteSearchPage& b) {
    return a.notes == b.notes && notes_detail::textsEqual(a.nextCursor, b.nextCursor);
}

} // namespace vell
