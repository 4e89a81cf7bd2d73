#include "VellCore/Notes/NoteRichText.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/Text/Normalization.hpp"

namespace vell {

NoteRichText::LinkTarget NoteRichText::linkTarget(std::string target) {
    return std::make_shared<const std::string>(std::move(target));
}

bool NoteRichText::sameLink(const LinkTarget& a, const LinkTarget& b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return *a == *b || text::canonicallyEqual(*a, *b);
}

bool operator==(const NoteRichText::Run& a, const NoteRichText::Run& b) {
    return equalValues(a.text, b.text) && a.bold == b.bold && a.italic == b.italic &&
           a.strikethrough == b.strikethrough && a.code == b.code &&
           NoteRichText::sameLink(a.link, b.link) && a.fontSize == b.fontSize;
}

bool operator==(const NoteRichText::Paragraph& a, const NoteRichText::Paragraph& b) {
    return equalValues(a.runs, b.runs) && equalValues(a.marker, b.marker) && a.item == b.item &&
           a.heading == b.heading;
}

bool operator==(const NoteRichText& a, const NoteRichText& b) {
    return equalValues(a.paragraphs, b.paragraphs);
}

std::string NoteRichText::Paragraph::text() const {
    std::string out;
    for (const Run& run : runs)
        out += run.text;
    return out;
}

std::string NoteRichText::plainText() const {
    std::string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += paragraphs[i].marker;
        out += paragraphs[i].text();
    }
    return out;
}

} // namespace vell
