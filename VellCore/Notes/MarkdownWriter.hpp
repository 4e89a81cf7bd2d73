#pragma once

// Writes a note's paragraphs as CommonMark ("~~" for strikethrough): the user's characters that
// Markdown would read as syntax are escaped, styles become properly nested delimiters, list
// items become numbered or bulleted lists. Every notes body, transcript body, speaker name and
// summary attribution of a note's Markdown files passes through here. Pure functions, callable
// from any thread. A "character" is a user-perceived character (grapheme cluster); a "line
// separator" is U+2028, which the notes editor uses for a break inside a paragraph.

#include "VellCore/Notes/NoteRichText.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct MarkdownWriter {
    MarkdownWriter() = delete;

    // One paragraph per line of `text` ("\r\n" and "\r" count as line feeds). With `lists`, a
    // line "\t<marker>\t<rest>" whose marker is a number, a letter label or a bullet becomes a
    // list item of list 0 at level 0.
    static std::vector<NoteRichText::Paragraph> plainParagraphs(std::string_view text, bool lists);

    // The Markdown text of all blocks, without a trailing line feed. Paragraphs of only white
    // space are left out.
    static std::string blocks(const std::vector<NoteRichText::Paragraph>& paragraphs);

    // The runs as escaped Markdown with nested style delimiters. `continuation` is the indent
    // under which a hard line break's next line lines up (the list item's text column).
    static std::string inlineText(const std::vector<NoteRichText::Run>& runs,
                                  std::size_t continuation);

    // Each character's written form, one text per character.
    static std::vector<std::string> escape(const std::vector<std::string>& characters);

    // The target as a link destination, in angle brackets when it holds white space,
    // parentheses or angle brackets.
    static std::string destination(std::string_view target);
};

} // namespace vell
