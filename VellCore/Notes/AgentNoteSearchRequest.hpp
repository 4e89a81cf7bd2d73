#pragma once

// One search of the user's notes by an agent application, first page or continuation. The
// constructor checks nothing: the note reader refuses what it cannot serve (a query over 500
// characters, a limit outside 1 to 50, crossed time bounds, a relevance sort without a query).
// A value; callable from any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Notes/NoteKind.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// The order of a search page.
enum class AgentNoteSort {
    relevance,         // best full-text match first
    createdDescending, // newest creation time first
    updatedDescending, // most recently updated first
};

template <> struct RawValues<AgentNoteSort> {
    static constexpr std::pair<AgentNoteSort, std::string_view> table[] = {
        {AgentNoteSort::relevance, "relevance"},
        {AgentNoteSort::createdDescending, "createdDescending"},
        {AgentNoteSort::updatedDescending, "updatedDescending"},
    };
};

struct AgentNoteSearchRequest {
    // The words to search for; may be empty.
    std::string query;
    // Only notes of this kind; both kinds when absent.
    std::optional<NoteKind> kind;
    // Bounds on the creation and update times.
    std::optional<Date> createdAfter;
    std::optional<Date> createdBefore;
    std::optional<Date> updatedAfter;
    std::optional<Date> updatedBefore;
    AgentNoteSort sort = AgentNoteSort::relevance;
    // The most matches on one page.
    std::int64_t limit = 0;
    // Absent for the first page; the previous page's `nextCursor` after that. Opaque here.
    std::optional<std::string> cursor;

    // All fields in order; texts by canonical equivalence.
    friend bool operator==(const AgentNoteSearchRequest& a, const AgentNoteSearchRequest& b);
};

} // namespace vell
