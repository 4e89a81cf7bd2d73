#include "VellCore/Notes/AgentNoteSearchRequest.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Notes/RecordSupport.hpp"

#include <utility>

namespace vell {
namespace {

constexpr std::pair<AgentNoteSort, std::string_view> sortNames[] = {
    {AgentNoteSort::relevance, "relevance"},
    {AgentNoteSort::createdDescending, "createdDescending"},
    {AgentNoteSort::updatedDescending, "updatedDescending"},
};

} // namespace

std::string_view rawValue(AgentNoteSort sort) {
    for (const auto& [candidate, name] : sortNames) {
        if (candidate == sort) {
            return name;
        }
    }
    return {};
}

template <> std::optional<AgentNoteSort> fromRawValue<AgentNoteSort>(std::string_view text) {
    for (const auto& [sort, name] : sortNames) {
        if (name == text) {
            return sort;
        }
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, AgentNoteSort sort) {
    encoder.rawValue(sort, sortNames);
}

void decode(const JSONDecoder& decoder, AgentNoteSort& sort) {
    decoder.rawValue(sort, sortNames);
}

bool operator==(const AgentNoteSearchRequest& a, const AgentNoteSearchRequest& b) {
    return text::canonicallyEqual(a.query, b.query) && a.kind == b.kind &&
           a.createdAfter == b.createdAfter && a.createdBefore == b.createdBefore &&
           a.updatedAfter == b.updatedAfter && a.updatedBefore == b.updatedBefore &&
           a.sort == b.sort && a.limit == b.limit && notes_detail::textsEqual(a.cursor, b.cursor);
}

} // namespace vell
