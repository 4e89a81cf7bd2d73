#pragma once

// Full-text search over notes whose current transcript is assembled from a live meeting
// document and so is not in the notes search table. Each call loads the given notes into a
// private in-memory FTS5 table (same tokenizer as the stored tables) and returns, per matching
// note, the best fragment of each field that matched, in the order title, userNotes,
// transcript, summary. Nothing is kept between calls.
//
// Threading: no shared state; runs synchronously on the calling store's executor and blocks it
// for the duration of the search.

#include "VellCore/Notes/AgentNoteSearchPage.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vell::storage {

struct LiveMeetingSearch {
    LiveMeetingSearch() = delete;

    using Matches = std::unordered_map<ArtifactID, std::vector<AgentNoteSnippet>>;

    // The most characters a fragment keeps.
    static constexpr std::size_t maximumSnippetCharacters = 300;

    // `notes` are the notes holding a live meeting document, their transcript filled in from it;
    // `expression` is built by ftsSearchExpression. A note that matches only through its id, or
    // whose fragments carry no hit, maps to an empty list. Throws VellError storageFailure
    // "Could not search live transcripts." (nothing partial is returned); no notes gives an
    // empty result without opening anything.
    static Matches matches(const std::vector<NoteDocument>& notes, std::string_view expression);

    // The text of a fragment made by FTS5's snippet function with the hit markers U+E000 and
    // U+E001: nullopt when it holds no hit (the column did not match), otherwise without the
    // markers and cut to `maximumSnippetCharacters`. The helper's stored-note search shares it.
    static std::optional<std::string> fragmentText(std::string fragment);
};

} // namespace vell::storage
