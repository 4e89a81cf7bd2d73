#include "VellCore/Notes/MarkdownWriter.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

namespace vell {
namespace {

constexpr std::string_view lineSeparator = "\u2028";

char32_t firstScalar(std::string_view character) {
    return character.empty() ? U'\0' : text::decodeScalar(character, 0).scalar;
}

bool isWhiteSpaceCharacter(std::string_view character) {
    return !character.empty() && text::isWhiteSpace(firstScalar(character));
}

bool isASCIIDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
bool isASCIILetter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

bool isLetterOrDigit(std::string_view character) {
    char32_t c = firstScalar(character);
    return text::isAlphabetic(c) || text::isNumeric(c);
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view g : text::graphemes(text))
        out.emplace_back(g);
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// --- list markers -------------------------------------------------------------------------

constexpr std::array<std::string_view, 13> bulletMarkers = {
    "\u2022", "\u25E6", "\u25AA", "\u25AA\uFE0E", "\u25C6", "\u2043", "\u2713",
    "\u2013", "-",      "\u25A0", "\u25A1",       "\u25CF", "\u25CB"};

// "\(?[0-9]{1,9}[.)]?" or "\(?[A-Za-z]{1,8}[.)]", matched whole.
bool isOrderedMarker(std::string_view m) {
    std::size_t i = (!m.empty() && m[0] == '(') ? 1 : 0;
    std::size_t digits = 0;
    while (i + digits < m.size() && isASCIIDigit(static_cast<unsigned char>(m[i + digits])))
        ++digits;
    if (digits >= 1 && digits <= 9) {
        std::size_t rest = m.size() - i - digits;
        return rest == 0 || (rest == 1 && (m.back() == '.' || m.back() == ')'));
    }
    if (digits > 0)
        return false;
    std::size_t letters = 0;
    while (i + letters < m.size() && isASCIILetter(static_cast<unsigned char>(m[i + letters])))
        ++letters;
    return letters >= 1 && letters <= 8 && i + letters + 1 == m.size() &&
           (m.back() == '.' || m.back() == ')');
}

std::optional<std::int64_t> numberIn(std::string_view marker) {
    std::size_t at = 0;
    while (at < marker.size() && !isASCIIDigit(static_cast<unsigned char>(marker[at])))
        ++at;
    std::size_t end = at;
    while (end < marker.size() && isASCIIDigit(static_cast<unsigned char>(marker[end])))
        ++end;
    if (end == at || end - at > 9)
        return std::nullopt;
    return std::stoll(std::string(marker.substr(at, end - at)));
}

// --- marks --------------------------------------------------------------------------------

enum class MarkKind { link, strikethrough, bold, italic, code };

// Marks compare links by a number the paragraph gives each target (canonically equivalent
// targets share one), so comparing the marks of two characters never reads a target.
using LinkID = std::size_t;
constexpr LinkID noLink = 0;

struct Mark {
    MarkKind kind;
    LinkID link = noLink;
    // The target as the run that opened the link spells it; for links.
    const std::string* target = nullptr;
    bool operator==(const Mark& other) const {
        return kind == other.kind && (kind != MarkKind::link || link == other.link);
    }
};

struct MarkSet {
    LinkID link = noLink;
    const std::string* target = nullptr;
    bool strikethrough = false, bold = false, italic = false, code = false;

    bool operator==(const MarkSet& o) const {
        return link == o.link && strikethrough == o.strikethrough && bold == o.bold &&
               italic == o.italic && code == o.code;
    }
    bool carries(const Mark& mark) const {
        switch (mark.kind) {
        case MarkKind::link:
            return link != noLink && link == mark.link;
        case MarkKind::strikethrough:
            return strikethrough;
        case MarkKind::bold:
            return bold;
        case MarkKind::italic:
            return italic;
        case MarkKind::code:
            return code;
        }
        return false;
    }
    // In declaration order: link, strikethrough, bold, italic, code.
    std::vector<Mark> marks() const {
        std::vector<Mark> out;
        if (link != noLink)
            out.push_back({MarkKind::link, link, target});
        if (strikethrough)
            out.push_back({MarkKind::strikethrough});
        if (bold)
            out.push_back({MarkKind::bold});
        if (italic)
            out.push_back({MarkKind::italic});
        if (code)
            out.push_back({MarkKind::code});
        return out;
    }
    static MarkSet common(const MarkSet& a, const MarkSet& b) {
        MarkSet out;
        if (a.link != noLink && a.link == b.link) {
            out.link = a.link;
            out.target = a.target;
        }
        out.strikethrough = a.strikethrough && b.strikethrough;
        out.bold = a.bold && b.bold;
        out.italic = a.italic && b.italic;
        out.code = a.code && b.code;
        return out;
    }
};

// Numbers the link targets of one paragraph's runs: each shared target is looked at once, and
// only a target not seen before is compared by canonical equivalence.
class LinkNumbers {
public:
    LinkID operator()(const NoteRichText::LinkTarget& target) {
        if (!target)
            return noLink;
        if (auto known = byIdentity_.find(target.get()); known != byIdentity_.end())
            return known->second;
        auto [entry, added] = byText_.try_emplace(std::string_view(*target), byText_.size() + 1);
        byIdentity_.emplace(target.get(), entry->second);
        return entry->second;
    }

private:
    std::unordered_map<const std::string*, LinkID> byIdentity_;
    std::unordered_map<std::string_view, LinkID, text::CanonicalHash, text::CanonicalEqual> byText_;
};

// Emphasis opens and closes with the same delimiter; a link opens with "[" and closes with its
// destination.
std::string delimiter(MarkKind kind) {
    switch (kind) {
    case MarkKind::strikethrough:
        return "~~";
    case MarkKind::bold:
        return "**";
    case MarkKind::italic:
        return "*";
    case MarkKind::link:
    case MarkKind::code:
        return "";
    }
    return "";
}

std::string opening(const Mark& mark) {
    return mark.kind == MarkKind::link ? "[" : delimiter(mark.kind);
}

std::string closing(const Mark& mark) {
    return mark.kind == MarkKind::link ? "](" + MarkdownWriter::destination(*mark.target) + ")"
                                       : delimiter(mark.kind);
}

// --- escaping helpers ---------------------------------------------------------------------

bool needsEscaping(std::string_view text) {
    if (text.empty())
        return false;
    char32_t first = firstScalar(text);
    if (text::isWhiteSpace(first) || isASCIIDigit(first) ||
        std::u32string_view(U"-+:=#>|").find(first) != std::u32string_view::npos) {
        return true;
    }
    // A note's text is mostly ASCII, and a transcript of a few thousand words is checked on
    // every save of its note: ASCII bytes are looked up as they are, and only the others are
    // decoded (none of them decodes to an ASCII character; the line separator is the one that
    // needs escaping).
    static constexpr std::array<bool, 128> escapedASCII = [] {
        std::array<bool, 128> table{};
        for (const char c : std::string_view("\\`*_~[]<>$#=%&"))
            table[static_cast<std::size_t>(c)] = true;
        return table;
    }();
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (escapedASCII[byte])
                return true;
            ++at;
            continue;
        }
        const auto decoded = text::decodeScalar(text, at);
        if (decoded.scalar == U'\u2028')
            return true;
        at += decoded.length;
    }
    return false;
}

bool isEntity(const std::vector<std::string>& chars, std::size_t ampersand) {
    std::vector<std::string_view> name;
    auto judge = [&name] {
        if (name.empty())
            return false;
        auto allFrom = [&name](std::size_t from, auto predicate) {
            for (std::size_t i = from; i < name.size(); ++i) {
                if (name[i].size() != 1 || !predicate(static_cast<unsigned char>(name[i][0])))
                    return false;
            }
            return true;
        };
        auto hex = [](unsigned char c) { return std::isxdigit(c) != 0; };
        auto digit = [](unsigned char c) { return isASCIIDigit(c); };
        auto alnum = [](unsigned char c) { return isASCIIDigit(c) || isASCIILetter(c); };
        if (name[0] == "#") {
            if (name.size() > 2 && (name[1] == "x" || name[1] == "X") && allFrom(2, hex))
                return true;
            return name.size() > 1 && allFrom(1, digit);
        }
        return name[0].size() == 1 && isASCIILetter(static_cast<unsigned char>(name[0][0])) &&
               allFrom(0, alnum);
    };
    for (std::size_t i = ampersand + 1; i < chars.size(); ++i) {
        if (chars[i] == ";")
            return judge();
        name.push_back(chars[i]);
        if (name.size() > 32)
            return judge();
    }
    return false;
}

std::string codeSpan(std::string text) {
    text = replaceAll(std::move(text), lineSeparator, " ");
    std::size_t longest = 0, current = 0;
    for (char c : text) {
        current = c == '`' ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    std::string fence(longest + 1, '`');
    bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
    if (pad)
        text = " " + text + " ";
    return fence + text + fence;
}

// --- inline layout ------------------------------------------------------------------------

struct Segment {
    std::size_t begin, end;
    MarkSet marks;
};

struct InlineWriter {
    const std::vector<std::string>& chars;
    const std::vector<std::string>& escaped;
    const std::vector<Segment>& segments;
    std::size_t continuation;
    std::string out;
    std::string pending;
    std::vector<Mark> stack;

    std::size_t reach(const Mark& mark, std::size_t from) const {
        std::size_t count = 0;
        while (from + count < segments.size() && segments[from + count].marks.carries(mark))
            ++count;
        return count;
    }

    void closeFrom(std::size_t index) {
        while (stack.size() > index) {
            out += closing(stack.back());
            stack.pop_back();
        }
    }

    void write(std::size_t si) {
        Segment segment = segments[si];
        std::size_t lowest = 0;
        while (lowest < stack.size() && segment.marks.carries(stack[lowest]))
            ++lowest;
        closeFrom(lowest);
        out += pending;
        pending.clear();

        std::vector<Mark> toOpen;
        for (const Mark& mark : segment.marks.marks()) {
            if (std::find(stack.begin(), stack.end(), mark) == stack.end())
                toOpen.push_back(mark);
        }
        if (!toOpen.empty()) {
            while (segment.begin < segment.end && chars[segment.begin] != lineSeparator &&
                   isWhiteSpaceCharacter(chars[segment.begin])) {
                out += escaped[segment.begin++];
            }
            // Longer-lasting marks open first so that they close last; code stays innermost.
            std::stable_sort(toOpen.begin(), toOpen.end(), [&](const Mark& a, const Mark& b) {
                bool aCode = a.kind == MarkKind::code, bCode = b.kind == MarkKind::code;
                if (aCode != bCode)
                    return bCode;
                return reach(a, si) > reach(b, si);
            });
            for (const Mark& mark : toOpen) {
                out += opening(mark);
                stack.push_back(mark);
            }
        }
        if (si + 1 < segments.size() && !(segments[si + 1].marks == segment.marks)) {
            std::size_t cut = segment.end;
            while (cut > segment.begin && chars[cut - 1] != lineSeparator &&
                   isWhiteSpaceCharacter(chars[cut - 1])) {
                --cut;
            }
            for (std::size_t i = cut; i < segment.end; ++i)
                pending += escaped[i];
            segment.end = cut;
        }
        if (segment.marks.code) {
            std::string raw;
            for (std::size_t i = segment.begin; i < segment.end; ++i)
                raw += chars[i];
            out += codeSpan(std::move(raw));
        } else {
            for (std::size_t i = segment.begin; i < segment.end; ++i) {
                if (chars[i] == lineSeparator) {
                    out += "\\\n";
                    out.append(continuation, ' ');
                } else {
                    out += escaped[i];
                }
            }
        }
    }
};

} // namespace

std::vector<NoteRichText::Paragraph> MarkdownWriter::plainParagraphs(std::string_view input,
                                                                     bool lists) {
    std::string text = replaceAll(replaceAll(std::string(input), "\r\n", "\n"), "\r", "\n");
    std::vector<NoteRichText::Paragraph> paragraphs;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view line = std::string_view(text).substr(
            start, end == std::string::npos ? std::string::npos : end - start);
        NoteRichText::Paragraph paragraph;
        paragraph.runs.push_back({.text = std::string(line)});
        std::size_t secondTab =
            line.size() > 1 && line[0] == '\t' ? line.find('\t', 1) : std::string_view::npos;
        if (lists && secondTab != std::string_view::npos) {
            std::string_view marker = line.substr(1, secondTab - 1);
            bool ordered = isOrderedMarker(marker);
            bool bullet = std::find(bulletMarkers.begin(), bulletMarkers.end(), marker) !=
                          bulletMarkers.end();
            if (ordered || bullet) {
                paragraph.runs[0].text = std::string(line.substr(secondTab + 1));
                paragraph.marker = std::string(line.substr(0, secondTab + 1));
                paragraph.item =
                    NoteRichText::ListItem{.list = 0, .level = 0, .ordered = ordered, .start = 1};
            }
        }
        paragraphs.push_back(std::move(paragraph));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return paragraphs;
}

std::string MarkdownWriter::blocks(const std::vector<NoteRichText::Paragraph>& paragraphs) {
    struct OpenList {
        std::size_t width;
        std::int64_t list;
        bool ordered;
        std::int64_t next;
    };
    std::vector<OpenList> stack;
    std::string out;
    bool previousWasItem = false;
    bool directlyFollows = false;

    for (const NoteRichText::Paragraph& paragraph : paragraphs) {
        std::string text = paragraph.text();
        bool blank = true;
        for (std::string_view c : text::graphemes(text))
            blank = blank && isWhiteSpaceCharacter(c);
        if (blank) {
            directlyFollows = false;
            continue;
        }
        if (!paragraph.item) {
            if (!out.empty())
                out += "\n\n";
            if (paragraph.heading) {
                std::vector<NoteRichText::Run> runs = paragraph.runs;
                for (NoteRichText::Run& run : runs) {
                    run.text = replaceAll(std::move(run.text), lineSeparator, " ");
                    run.bold = false;
                }
                out.append(static_cast<std::size_t>(std::max<std::int64_t>(*paragraph.heading, 0)),
                           '#');
                out += ' ';
                out += inlineText(runs, 0);
            } else {
                out += inlineText(paragraph.runs, 0);
            }
            stack.clear();
            previousWasItem = false;
            directlyFollows = true;
            continue;
        }
        const NoteRichText::ListItem& item = *paragraph.item;
        std::size_t level = static_cast<std::size_t>(std::max<std::int64_t>(item.level, 0));
        std::size_t depth = std::min(stack.size(), level);
        bool continues = level < stack.size() && stack[level].list == item.list &&
                         stack[level].ordered == item.ordered;
        std::optional<std::int64_t> number;
        if (item.ordered) {
            number = numberIn(paragraph.marker);
            if (!number)
                number = continues ? stack[level].next : item.start;
        }
        stack.resize(depth);
        std::string label = number ? std::to_string(*number) + "." : "-";
        std::size_t indent = 0;
        for (const OpenList& open : stack)
            indent += open.width;
        if (!out.empty()) {
            bool single = directlyFollows && previousWasItem &&
                          (continues || (depth > 0 && (!item.ordered || number == 1)));
            out += single ? "\n" : "\n\n";
        }
        out.append(indent, ' ');
        out += label;
        out += ' ';
        out += inlineText(paragraph.runs, indent + label.size() + 1);
        stack.push_back({label.size() + 1, item.list, item.ordered, number ? *number + 1 : 1});
        previousWasItem = true;
        directlyFollows = true;
    }
    return out;
}

std::string MarkdownWriter::inlineText(const std::vector<NoteRichText::Run>& runs,
                                       std::size_t continuation) {
    if (runs.size() == 1) {
        const NoteRichText::Run& run = runs[0];
        if (!run.bold && !run.italic && !run.strikethrough && !run.code && !run.link &&
            !needsEscaping(run.text)) {
            return run.text;
        }
    }
    std::vector<std::string> chars;
    std::vector<MarkSet> marks;
    LinkNumbers linkNumber;
    for (const NoteRichText::Run& run : runs) {
        MarkSet set{linkNumber(run.link), run.link.get(), run.strikethrough, run.bold,
                    run.italic,           run.code};
        for (std::string& c : characters(run.text)) {
            chars.push_back(std::move(c));
            marks.push_back(set);
        }
    }
    while (!chars.empty() && chars.back() == lineSeparator) {
        chars.pop_back();
        marks.pop_back();
    }
    std::size_t leading = 0;
    while (leading < chars.size() && chars[leading] == lineSeparator)
        ++leading;
    chars.erase(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(leading));
    marks.erase(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(leading));
    if (chars.empty())
        return "";

    // A white-space stretch keeps only the styles that continue on both sides of it.
    for (std::size_t i = 0; i < chars.size();) {
        if (!isWhiteSpaceCharacter(chars[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < chars.size() && isWhiteSpaceCharacter(chars[j]))
            ++j;
        MarkSet before = i > 0 ? marks[i - 1] : MarkSet{};
        MarkSet after = j < chars.size() ? marks[j] : MarkSet{};
        MarkSet around = MarkSet::common(before, after);
        for (std::size_t k = i; k < j; ++k)
            marks[k] = MarkSet::common(marks[k], around);
        i = j;
    }

    std::vector<std::string> escaped = escape(chars);
    std::vector<Segment> segments;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (segments.empty() || !(segments.back().marks == marks[i])) {
            segments.push_back({i, i + 1, marks[i]});
        } else {
            segments.back().end = i + 1;
        }
    }
    InlineWriter writer{chars, escaped, segments, continuation, {}, {}, {}};
    for (std::size_t si = 0; si < segments.size(); ++si)
        writer.write(si);
    writer.closeFrom(0);
    writer.out += writer.pending;
    return writer.out;
}

std::vector<std::string> MarkdownWriter::escape(const std::vector<std::string>& chars) {
    std::vector<std::string> out(chars.size());
    std::vector<bool> escapeAfterDigits(chars.size(), false);
    auto at = [&chars](std::size_t i) -> std::string_view {
        return i < chars.size() ? std::string_view(chars[i]) : std::string_view();
    };
    auto isSpaceTabOrSeparator = [](std::string_view c) {
        return c == " " || c == "\t" || c == lineSeparator;
    };
    auto digitAt = [&](std::size_t i) {
        return i < chars.size() && chars[i].size() == 1 &&
               isASCIIDigit(static_cast<unsigned char>(chars[i][0]));
    };

    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        bool last = i + 1 == chars.size();
        std::string_view next = at(i + 1);
        if (i == 0 || chars[i - 1] == lineSeparator) {
            std::optional<std::string> lineStart;
            if (c == " ")
                lineStart = "&#32;";
            else if (c == "\t")
                lineStart = "&#9;";
            else if (c == "#" || c == ">" || c == "|" || c == "=")
                lineStart = "\\" + c;
            else if ((c == "-" || c == "+") &&
                     (last || isSpaceTabOrSeparator(next) || (c == "-" && next == "-")))
                lineStart = "\\" + c;
            else if (c == ":" && next == "-")
                lineStart = "\\:";
            else if (digitAt(i)) {
                std::size_t count = 0;
                while (digitAt(i + count))
                    ++count;
                std::size_t mark = i + count;
                if (count <= 9 && (at(mark) == "." || at(mark) == ")") &&
                    (mark + 1 == chars.size() || isWhiteSpaceCharacter(at(mark + 1)))) {
                    escapeAfterDigits[mark] = true;
                }
            }
            if (lineStart) {
                out[i] = *lineStart;
                continue;
            }
        }
        if (escapeAfterDigits[i]) {
            out[i] = "\\" + c;
            continue;
        }
        std::string_view previous = i > 0 ? std::string_view(chars[i - 1]) : std::string_view();
        bool escapeIt = false;
        if (c.size() == 1 && std::string_view("\\`*~[]<$").find(c[0]) != std::string_view::npos) {
            escapeIt = true;
        } else if (c == "_") {
            escapeIt = !(i > 0 && !last && isLetterOrDigit(previous) && isLetterOrDigit(next));
        } else if (c == "#") {
            escapeIt = (i == 0 || isWhiteSpaceCharacter(previous)) &&
                       (last || !isWhiteSpaceCharacter(next));
        } else if (c == "=" || c == "%") {
            escapeIt = previous == c || next == c;
        } else if (c == "&") {
            escapeIt = isEntity(chars, i);
        }
        out[i] = escapeIt ? "\\" + c : c;
    }
    return out;
}

std::string MarkdownWriter::destination(std::string_view target) {
    bool plain = true;
    for (std::string_view c : text::graphemes(target)) {
        if (isWhiteSpaceCharacter(c) || c == "(" || c == ")" || c == "<" || c == ">")
            plain = false;
    }
    if (plain)
        return std::string(target);
    return "<" + replaceAll(replaceAll(std::string(target), "<", "%3C"), ">", "%3E") + ">";
}

} // namespace vell
