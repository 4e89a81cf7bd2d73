#pragma once

// The one summary a note keeps: written by a connected agent application, or imported from the
// note folder's "summary.md". A value; callable from any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct NoteSummary {
    enum class Origin {
        aiApp, // written by an agent application
        file,  // imported from the note's summary.md
    };

    // The summary in Markdown.
    std::string markdown;
    // The agent application's display name, or "summary.md" for an imported file.
    std::string writtenBy;
    // When it was saved.
    Date writtenAt;
    // `file` for an imported summary.md; `aiApp` or absent for an agent application's summary.
    std::optional<Origin> origin;

    // The most characters (grapheme clusters) a summary may have.
    static constexpr std::int64_t maximumCharacters = 20000;

    // A summary imported from the note folder's "summary.md".
    static NoteSummary file(std::string markdown, Date at);

    // The attribution line shown with the summary: "From summary.md" for an imported file,
    // otherwise "Written by " and the writer.
    std::string attribution() const;

    // All four fields; texts by canonical equivalence.
    friend bool operator==(const NoteSummary& a, const NoteSummary& b);
};

template <> struct RawValues<NoteSummary::Origin> {
    static constexpr std::pair<NoteSummary::Origin, std::string_view> table[] = {
        {NoteSummary::Origin::aiApp, "aiApp"},
        {NoteSummary::Origin::file, "file"},
    };
};

// "markdown", "writtenBy" and "writtenAt" required; "origin" omitted when absent, missing or
// null reads as absent, an unknown value fails the summary.
void encode(JSONEncoder& encoder, const NoteSummary& summary);
void decode(const JSONDecoder& decoder, NoteSummary& summary);

} // namespace vell

template <> struct std::hash<vell::NoteSummary> {
    std::size_t operator()(const vell::NoteSummary& summary) const noexcept;
};
