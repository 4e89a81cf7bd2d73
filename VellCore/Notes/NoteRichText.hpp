#pragma once

// A note's rich-text notes as the Markdown writer reads them: paragraphs of styled runs, with
// the list each paragraph belongs to, its list marker text and its heading level. Produced from
// the editor's RTF data or built from plain text. A plain value, usable on any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

struct NoteRichText {
    // A hyperlink's target, held once and shared by every run the hyperlink covers: a long
    // target costs its length once, however many runs, paragraphs and characters it spans.
    // Null outside hyperlinks. Targets compare by canonical equivalence.
    using LinkTarget = std::shared_ptr<const std::string>;
    static LinkTarget linkTarget(std::string target);
    // Canonical equivalence of two targets, cheap when both are the same shared target.
    static bool sameLink(const LinkTarget& a, const LinkTarget& b);

    struct Run {
        std::string text;
        bool bold = false;
        bool italic = false;
        bool strikethrough = false;
        // The run's font is one of the document's monospace fonts.
        bool code = false;
        // The target of the hyperlink that contains the run.
        LinkTarget link{};
        // Half points, as RTF counts font sizes (24 is 12 points).
        std::optional<std::int64_t> fontSize{};

        friend bool operator==(const Run& a, const Run& b);
    };

    struct ListItem {
        // The list's identifier from the document's list table.
        std::int64_t list = 0;
        // Zero-based nesting depth.
        std::int64_t level = 0;
        bool ordered = false;
        // The first number of the level.
        std::int64_t start = 1;

        friend bool operator==(const ListItem&, const ListItem&) = default;
    };

    struct Paragraph {
        std::vector<Run> runs{};
        // The list marker as the plain notes text holds it in front of the paragraph (for
        // example a tab, a bullet and a tab); empty outside lists.
        std::string marker{};
        std::optional<ListItem> item{};
        // 1 or 2; absent for body text.
        std::optional<std::int64_t> heading{};

        // The runs' texts joined.
        std::string text() const;

        friend bool operator==(const Paragraph& a, const Paragraph& b);
    };

    std::vector<Paragraph> paragraphs;

    // Each paragraph's marker and text, paragraphs joined by line feeds: what the plain notes
    // text says when the rich text still matches it.
    std::string plainText() const;

    friend bool operator==(const NoteRichText& a, const NoteRichText& b);
};

} // namespace vell
