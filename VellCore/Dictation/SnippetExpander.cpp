#include "VellCore/Dictation/SnippetExpander.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <algorithm>
#include <cctype>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unordered_map>
#include <unordered_set>

namespace vell {

namespace {

// Appends the full case folding of one code point: what case-insensitive matching compares.
void appendFolded(char32_t scalar, std::vector<char32_t>& out) {
    if (scalar < 0x80) {
        out.push_back(scalar >= 'A' && scalar <= 'Z' ? scalar + ('a' - 'A') : scalar);
        return;
    }
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, static_cast<UChar32>(scalar));
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
        out.push_back(scalar);
        return;
    }
    for (int32_t i = 0; i < count;) {
        UChar32 unit = 0;
        U16_NEXT(folded, i, count, unit);
        out.push_back(static_cast<char32_t>(unit));
    }
}

// What runs between the words of a trigger: white space, dash punctuation and commas.
bool isWordSeparator(char32_t scalar) {
    return scalar == ',' || text::isWhiteSpace(scalar) || text::isDashPunctuation(scalar);
}

// What a guard keeps from adjoining a trigger: a letter, number or mark.
bool isWordCharacter(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) &
            (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

// A text as code points (with their UTF-16 offsets, to cut the original apart) and as the
// case-folded characters the tree is walked with (one code point may fold to several).
struct FoldedText {
    std::vector<char32_t> scalars;
    std::vector<int32_t> offsets; // per code point, then the text's length
    std::vector<char32_t> folded;
    std::vector<int32_t> firstFold; // per code point, then the folded length
    std::vector<int32_t> scalarAt;  // per folded position: the code point starting there, or -1

    explicit FoldedText(const icu::UnicodeString& text) {
        for (int32_t offset = 0; offset < text.length();) {
            const UChar32 scalar = text.char32At(offset);
            scalars.push_back(static_cast<char32_t>(scalar));
            offsets.push_back(offset);
            firstFold.push_back(static_cast<int32_t>(folded.size()));
            appendFolded(static_cast<char32_t>(scalar), folded);
            offset += U16_LENGTH(scalar);
        }
        offsets.push_back(text.length());
        firstFold.push_back(static_cast<int32_t>(folded.size()));
        scalarAt.assign(folded.size() + 1, -1);
        for (std::size_t i = 0; i < firstFold.size(); ++i) {
            scalarAt[static_cast<std::size_t>(firstFold[i])] = static_cast<int32_t>(i);
        }
    }
    std::size_t size() const { return scalars.size(); }
};

struct Found {
    std::int32_t snippet = -1; // position in the priority order; -1: nothing
    std::size_t end = 0;       // the code point after the match
};

} // namespace

// The triggers as one tree over case-folded characters, with one more edge kind for a run of
// separators between two words. Matching walks the tree once from each position of the text, so
// the work grows with the text and the length of the longest trigger, not with the number of
// snippets; it finds what the alternation of every trigger's pattern (see `alternative`) finds.
struct SnippetExpander::Compiled {
    static constexpr char32_t separatorRun = 0xFFFFFFFF; // no code point

    struct Node {
        // Snippets (positions in `ordered_`) whose trigger ends here, in priority order.
        std::vector<std::int32_t> accepts;
    };
    struct Guards {
        bool start = true;
        bool end = true;
    };

    std::vector<Node> nodes{Node{}};
    std::unordered_map<std::uint64_t, std::int32_t> edges; // (node, character) to node
    std::vector<Guards> guards;                            // per snippet

    std::int32_t child(std::int32_t node, char32_t character) const {
        const auto found = edges.find(edgeKey(node, character));
        return found == edges.end() ? -1 : found->second;
    }
    std::int32_t addChild(std::int32_t node, char32_t character) {
        const auto [at, added] =
            edges.emplace(edgeKey(node, character), static_cast<std::int32_t>(nodes.size()));
        if (added)
            nodes.emplace_back();
        return at->second;
    }
    static std::uint64_t edgeKey(std::int32_t node, char32_t character) {
        return (static_cast<std::uint64_t>(node) << 32) | character;
    }

    void add(const std::vector<std::string_view>& words, std::int32_t snippet, Guards guard) {
        std::int32_t node = 0;
        std::vector<char32_t> folded;
        for (std::size_t w = 0; w < words.size(); ++w) {
            if (w > 0) {
                node = addChild(node, separatorRun);
            }
            folded.clear();
            for (const char32_t scalar : text::ScalarView(words[w])) {
                appendFolded(scalar, folded);
            }
            for (const char32_t character : folded) {
                node = addChild(node, character);
            }
        }
        nodes[static_cast<std::size_t>(node)].accepts.push_back(snippet);
        guards.push_back(guard);
    }

    // The trigger of highest priority that matches from code point `start`; with `wholeText`,
    // only one that ends where the text ends. A run of separators is taken whole: no word of a
    // trigger starts with a separator, so giving part of a run back never lets a word match.
    Found matchAt(const FoldedText& text, std::size_t start, bool wholeText) const {
        Found best;
        const bool afterWord = start > 0 && isWordCharacter(text.scalars[start - 1]);
        std::int32_t node = 0;
        auto position = static_cast<std::size_t>(text.firstFold[start]);
        for (;;) {
            const std::int32_t scalar = text.scalarAt[position];
            if (node != 0 && scalar >= 0) {
                const auto end = static_cast<std::size_t>(scalar);
                const bool beforeWord = end < text.size() && isWordCharacter(text.scalars[end]);
                for (const std::int32_t snippet : nodes[static_cast<std::size_t>(node)].accepts) {
                    const Guards& guard = guards[static_cast<std::size_t>(snippet)];
                    if ((best.snippet < 0 || snippet < best.snippet) &&
                        (!wholeText || end == text.size()) && !(guard.start && afterWord) &&
                        !(guard.end && beforeWord)) {
                        best = {snippet, end};
                        break;
                    }
                }
            }
            if (position == text.folded.size()) {
                return best;
            }
            if (scalar >= 0 && isWordSeparator(text.scalars[static_cast<std::size_t>(scalar)])) {
                if (const std::int32_t next = child(node, separatorRun); next >= 0) {
                    auto after = static_cast<std::size_t>(scalar);
                    while (after < text.size() && isWordSeparator(text.scalars[after])) {
                        ++after;
                    }
                    node = next;
                    position = static_cast<std::size_t>(text.firstFold[after]);
                    continue;
                }
            }
            node = child(node, text.folded[position]);
            if (node < 0) {
                return best;
            }
            ++position;
        }
    }
};

namespace {

// A character that is exactly one code point of a script written without spaces.
bool isUnspacedCharacter(std::string_view character) {
    if (character.empty()) {
        return false;
    }
    const text::DecodedScalar decoded = text::decodeScalar(character, 0);
    if (decoded.length != character.size()) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    switch (uscript_getScript(static_cast<UChar32>(decoded.scalar), &status)) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
        return U_SUCCESS(status);
    default:
        return false;
    }
}

// Whether a trigger's pattern guards its start and its end against an adjoining letter, number
// or mark: not next to a single character of a script written without spaces.
std::pair<bool, bool> guardsFor(const std::vector<std::string_view>& words) {
    if (words.empty()) {
        return {true, true};
    }
    return {!isUnspacedCharacter(text::graphemePrefix(words.front(), 1)),
            !isUnspacedCharacter(text::graphemeSuffix(words.back(), 1))};
}

// Every character of `word` matches itself: ASCII punctuation and symbols are quoted with a
// backslash; letters, digits and every non-ASCII character are literal in a pattern already.
std::string escaped(std::string_view word) {
    std::string out;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !std::isalnum(byte)) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The guards and the separator class hold no cased character, so case-insensitive matching
// gives them nothing to add; marking them case-sensitive spares the engine closing each of
// these large sets over case in every alternative (ten times faster to compile, twice as fast
// to match) and matches exactly the same text.
constexpr std::string_view leadingGuard = "(?<!(?-i:[\\p{L}\\p{N}\\p{M}]))";
constexpr std::string_view trailingGuard = "(?!(?-i:[\\p{L}\\p{N}\\p{M}]))";
constexpr std::string_view wordSeparator = "(?-i:[\\s\\p{Pd},])+";

struct Kept {
    const Snippet* snippet;
    std::size_t wordCount;
    std::size_t keyLength; // in characters
    std::string normalizedKey;
};

std::vector<Snippet> usableInPriority(const std::vector<Snippet>& snippets) {
    std::vector<const Snippet*> byAge;
    for (const auto& snippet : snippets) {
        byAge.push_back(&snippet);
    }
    std::stable_sort(byAge.begin(), byAge.end(), [](const Snippet* a, const Snippet* b) {
        return a->createdAt < b->createdAt;
    });
    std::vector<Kept> kept;
    std::unordered_set<std::string> keys;
    for (const Snippet* snippet : byAge) {
        std::string key = Snippet::matchKey(snippet->trigger);
        if (key.empty() || keys.contains(key)) {
            continue;
        }
        const auto words = static_cast<std::size_t>(std::count(key.begin(), key.end(), ' ')) + 1;
        kept.push_back(Kept{snippet, words, text::graphemeCount(key), text::toNFC(key)});
        keys.insert(std::move(key));
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.wordCount != b.wordCount) {
            return a.wordCount > b.wordCount;
        }
        if (a.keyLength != b.keyLength) {
            return a.keyLength > b.keyLength;
        }
        // UTF-8 byte order is code-point order.
        return a.normalizedKey < b.normalizedKey;
    });
    std::vector<Snippet> ordered;
    for (const auto& record : kept) {
        ordered.push_back(*record.snippet);
    }
    return ordered;
}

// Trimmed at both ends of white space, newlines and punctuation (general category P).
std::string_view trimmedUtterance(std::string_view text) {
    const auto trimmable = [](char32_t scalar) {
        return text::isWhitespaceOrNewline(scalar) ||
               (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_P_MASK) != 0;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(text, start);
        if (!trimmable(decoded.scalar)) {
            break;
        }
        start += decoded.length;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80 &&
               end - begin < 4) {
            --begin;
        }
        const text::DecodedScalar decoded = text::decodeScalar(text, begin);
        if (begin + decoded.length != end) {
            begin = end - 1; // a stray continuation byte reads as one U+FFFD
        }
        if (!trimmable(begin + decoded.length == end ? decoded.scalar
                                                     : text::replacementCharacter)) {
            break;
        }
        end = begin;
    }
    return text.substr(start, end - start);
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string SnippetExpander::alternative(std::string_view trigger) {
    const std::vector<std::string_view> words = Snippet::words(trigger);
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            joined += wordSeparator;
        }
        joined += escaped(words[i]);
    }
    const auto [guardStart, guardEnd] = guardsFor(words);
    std::string pattern;
    if (guardStart) {
        pattern += leadingGuard;
    }
    pattern += "(" + joined + ")";
    if (guardEnd) {
        pattern += trailingGuard;
    }
    return pattern;
}

SnippetExpander::SnippetExpander() : SnippetExpander(std::vector<Snippet>{}) {}

SnippetExpander::SnippetExpander(const std::vector<Snippet>& snippets)
    : ordered_(usableInPriority(snippets)) {
    if (ordered_.empty()) {
        return;
    }
    auto compiled = std::make_shared<Compiled>();
    for (std::size_t i = 0; i < ordered_.size(); ++i) {
        const std::vector<std::string_view> words = Snippet::words(ordered_[i].trigger);
        const auto [guardStart, guardEnd] = guardsFor(words);
        compiled->add(words, static_cast<std::int32_t>(i), {guardStart, guardEnd});
    }
    compiled_ = std::move(compiled);
}

bool SnippetExpander::hasExpression() const {
    return compiled_ != nullptr;
}

bool SnippetExpander::hasWholeExpression() const {
    return compiled_ != nullptr;
}

namespace {

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

} // namespace

std::optional<Snippet> SnippetExpander::wholeMatch(std::string_view text) const {
    if (!compiled_) {
        return std::nullopt;
    }
    const FoldedText input(toUnicode(trimmedUtterance(text)));
    if (input.size() == 0) {
        return std::nullopt;
    }
    const Found found = compiled_->matchAt(input, 0, true);
    if (found.snippet < 0) {
        return std::nullopt;
    }
    return ordered_[static_cast<std::size_t>(found.snippet)];
}

SnippetExpansion SnippetExpander::expand(std::string_view text) const {
    if (!compiled_) {
        return {std::string(text), 0};
    }
    const icu::UnicodeString input = toUnicode(text);
    const FoldedText folded(input);
    icu::UnicodeString result;
    std::size_t cursor = 0;
    std::int64_t count = 0;
    for (std::size_t start = 0; start < folded.size();) {
        const Found found = compiled_->matchAt(folded, start, false);
        if (found.snippet < 0) {
            ++start;
            continue;
        }
        result.append(input, folded.offsets[cursor],
                      folded.offsets[start] - folded.offsets[cursor]);
        result.append(toUnicode(ordered_[static_cast<std::size_t>(found.snippet)].expansion));
        cursor = start = found.end;
        ++count;
    }
    if (count == 0) {
        return {std::string(text), 0};
    }
    result.append(input, folded.offsets[cursor], input.length() - folded.offsets[cursor]);
    return {toUTF8(result), count};
}

} // namespace vell
