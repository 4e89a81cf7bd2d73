#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <unicode/uchar.h>
#include <utility>

namespace vell::TranscriptChunkJoiner {
namespace {

constexpr std::int64_t joinOverlapCharacters = 48;

constexpr std::u32string_view closingPunctuation =
    U".,!?;:)]}\"'\u2026\u201D\u2019\u00BB\u061F\u060C\u061B\u0964\u0965";

constexpr std::array<std::pair<char32_t, char32_t>, 10> unspacedScripts{{
    {0x0E00, 0x0E7F},   // Thai
    {0x1100, 0x11FF},   // Hangul Jamo
    {0x3040, 0x30FF},   // Hiragana and Katakana
    {0x3130, 0x318F},   // Hangul Compatibility Jamo
    {0x31F0, 0x31FF},   // Katakana Phonetic Extensions
    {0x3400, 0x4DBF},   // CJK Unified Ideographs Extension A
    {0x4E00, 0x9FFF},   // CJK Unified Ideographs
    {0xAC00, 0xD7AF},   // Hangul Syllables
    {0xF900, 0xFAFF},   // CJK Compatibility Ideographs
    {0x20000, 0x323AF}, // CJK Unified Ideographs Extensions B to H
}};

bool isUnspaced(char32_t scalar) {
    return std::any_of(unspacedScripts.begin(), unspacedScripts.end(), [&](const auto& range) {
        return range.first <= scalar && scalar <= range.second;
    });
}

bool containsUnspacedScript(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(text, offset);
        if (isUnspaced(decoded.scalar)) {
            return true;
        }
        offset += std::max<std::size_t>(decoded.length, 1);
    }
    return false;
}

// ---- Reading a text backwards ------------------------------------------------------------
//
// The text before a seam is the whole transcript so far, so everything that looks at it walks
// back from its end and stops as soon as the answer is known: the work at each seam is bounded
// by the words and characters that can take part in an overlap, not by the transcript's length.

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// One decoding unit (a scalar, or one ill-formed sequence read as U+FFFD) ending at `end`.
struct Unit {
    std::size_t start = 0;
    char32_t scalar = 0;
};

// The unit that ends at `end`, which must be a unit boundary above 0. Forward decoding restarts
// at every byte that is not a continuation byte, so the unit begins at the nearest such byte
// before `end` when decoding from there reaches `end` exactly; otherwise the byte before `end`
// is a stray continuation byte, a unit of its own.
Unit unitBefore(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    const std::size_t floor = end >= 4 ? end - 4 : 0;
    while (start > floor && isContinuationByte(text[start])) {
        --start;
    }
    if (!isContinuationByte(text[start])) {
        const text::DecodedScalar decoded = text::decodeScalar(text, start);
        if (start + decoded.length == end) {
            return {start, decoded.scalar};
        }
    }
    return {end - 1, text::replacementCharacter};
}

int clusterBreak(char32_t scalar) {
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// Whether every reading of the character rules puts a cluster boundary between `before` and
// `after`, whatever precedes `before`, and segmentation after it cannot depend on what came
// before. Errs towards false: a false answer only makes a scan look further back.
bool certainBreak(char32_t before, char32_t after) {
    const int a = clusterBreak(before);
    const int b = clusterBreak(after);
    if (a == U_GCB_CR && b == U_GCB_LF) {
        return false;
    }
    if (a == U_GCB_CONTROL || a == U_GCB_CR || a == U_GCB_LF || b == U_GCB_CONTROL ||
        b == U_GCB_CR || b == U_GCB_LF) {
        return true;
    }
    if (b == U_GCB_EXTEND || b == U_GCB_ZWJ || b == U_GCB_SPACING_MARK) {
        return false;
    }
    if (a == U_GCB_PREPEND || a == U_GCB_ZWJ) {
        return false;
    }
    if (a == U_GCB_REGIONAL_INDICATOR && b == U_GCB_REGIONAL_INDICATOR) {
        return false;
    }
    const bool hangulJoins =
        (a == U_GCB_L && (b == U_GCB_L || b == U_GCB_V || b == U_GCB_LV || b == U_GCB_LVT)) ||
        ((a == U_GCB_LV || a == U_GCB_V) && (b == U_GCB_V || b == U_GCB_T)) ||
        ((a == U_GCB_LVT || a == U_GCB_T) && b == U_GCB_T);
    return !hangulJoins;
}

bool mayAttachToWhiteSpace(char32_t scalar) {
    const int kind = clusterBreak(scalar);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// Whether a word certainly starts at `position`: the white space before it begins a cluster of
// its own, and the word's first character begins another.
bool certainWordStart(std::string_view text, const Unit& space, std::size_t position) {
    const char32_t first = text::decodeScalar(text, position).scalar;
    if (!certainBreak(space.scalar, first)) {
        return false;
    }
    if (space.start == 0) {
        return true;
    }
    const Unit before = unitBefore(text, space.start);
    return certainBreak(before.scalar, space.scalar) ||
           (before.scalar == U'\r' && space.scalar == U'\n');
}

// A suffix of `text` that starts on one of its cluster boundaries and holds at least `count`
// characters, or the whole text when it has fewer.
std::string_view characterTail(std::string_view text, std::size_t count) {
    std::size_t position = text.size();
    std::size_t scalars = 0;
    std::size_t nextCheck = count;
    std::optional<char32_t> following;
    while (position > 0) {
        const Unit unit = unitBefore(text, position);
        if (following && scalars >= nextCheck && certainBreak(unit.scalar, *following)) {
            const std::string_view tail = text.substr(position);
            if (text::graphemeCount(tail) >= count) {
                return tail;
            }
            nextCheck = scalars * 2;
        }
        following = unit.scalar;
        position = unit.start;
        ++scalars;
    }
    return text;
}

// Whether `text[0, end)` contains an unspaced script, looking from the end.
bool containsUnspacedScriptBefore(std::string_view text, std::size_t end) {
    for (std::size_t position = end; position > 0;) {
        const Unit unit = unitBefore(text, position);
        if (isUnspaced(unit.scalar)) {
            return true;
        }
        position = unit.start;
    }
    return false;
}

// The end of the preceding text as far as a seam needs it.
struct PrecedingTail {
    // The last words of the text, complete and in order.
    std::vector<std::string_view> words;
    // The words are all the text has.
    bool wholeText = false;
    // A word before `words` (ending at `longWordEnd`) has more letters and numbers than any word
    // it could be compared with, so no run of words that includes it can match.
    bool longWord = false;
    std::size_t longWordEnd = 0;
};

// Walks back over `text` until `wanted` words are complete, or a word turns out longer (in
// letters and numbers) than `letterLimit`, or the text starts.
PrecedingTail precedingTail(std::string_view text, std::size_t wanted, std::size_t letterLimit) {
    PrecedingTail tail;
    std::size_t windowStart = text.size();
    std::size_t position = text.size();
    std::size_t words = 0;
    std::size_t letters = 0;
    std::size_t wordEnd = 0;
    bool inWord = false;
    bool limitApplies = true;
    while (position > 0) {
        const Unit unit = unitBefore(text, position);
        if (text::isWhiteSpace(unit.scalar)) {
            if (unit.start > 0 && limitApplies) {
                // White space after a prepended mark belongs to the word before it.
                const Unit before = unitBefore(text, unit.start);
                if (!certainBreak(before.scalar, unit.scalar) &&
                    !(before.scalar == U'\r' && unit.scalar == U'\n')) {
                    limitApplies = false;
                }
            }
            if (inWord) {
                if (certainWordStart(text, unit, position)) {
                    windowStart = position;
                    inWord = false;
                    if (++words >= wanted) {
                        break;
                    }
                } else {
                    // Word bounds here depend on clusters; let the exact split below decide,
                    // and never call a stretch across this point one long word.
                    limitApplies = false;
                    inWord = false;
                }
            }
        } else {
            if (!inWord) {
                inWord = true;
                letters = 0;
                wordEnd = position;
            }
            if (text::isAlphanumeric(unit.scalar)) {
                ++letters;
            }
            // A mark or joiner may belong to a white space before it; anything else ties all
            // counted since the word's end to this word.
            if (letters > letterLimit && limitApplies && !mayAttachToWhiteSpace(unit.scalar)) {
                tail.longWord = true;
                tail.longWordEnd = wordEnd;
                break;
            }
        }
        position = unit.start;
    }
    if (position == 0 && !tail.longWord) {
        windowStart = 0;
        tail.wholeText = true;
    }
    tail.words = text::splitWords(text.substr(windowStart));
    return tail;
}

// Finds the word of `text` that ends at `end` and returns it, exactly.
std::string_view wordEndingAt(std::string_view text, std::size_t end) {
    for (std::size_t position = end; position > 0;) {
        const Unit unit = unitBefore(text, position);
        if (text::isWhiteSpace(unit.scalar)) {
            if (certainWordStart(text, unit, position)) {
                return text.substr(position, end - position);
            }
            break;
        }
        position = unit.start;
    }
    const std::vector<std::string_view> words = text::splitWords(text.substr(0, end));
    return words.empty() ? std::string_view() : words.back();
}

// Whether the word of `text` that ends at `end` contains an unspaced script; reads only as far
// back as the first such scalar.
bool wordEndingAtContainsUnspacedScript(std::string_view text, std::size_t end) {
    for (std::size_t position = end; position > 0;) {
        const Unit unit = unitBefore(text, position);
        if (isUnspaced(unit.scalar)) {
            return true;
        }
        if (text::isWhiteSpace(unit.scalar)) {
            return containsUnspacedScript(wordEndingAt(text, end));
        }
        position = unit.start;
    }
    return false;
}

bool containsWhiteSpace(std::string_view text) {
    for (char32_t scalar : text::ScalarView(text)) {
        if (text::isWhiteSpace(scalar)) {
            return true;
        }
    }
    return false;
}

// The last `count` characters (or more) of the word of `text` that ends at `end`.
std::string_view wordEndingAtTail(std::string_view text, std::size_t end, std::int64_t count) {
    const std::string_view candidate = characterTail(
        text.substr(0, end), static_cast<std::size_t>(std::max<std::int64_t>(count, 1)));
    if (!containsWhiteSpace(candidate)) {
        return candidate;
    }
    return wordEndingAt(text, end);
}

std::size_t scalarCount(std::string_view text) {
    std::size_t count = 0;
    for (char32_t scalar : text::ScalarView(text)) {
        (void)scalar;
        ++count;
    }
    return count;
}

// ---- Separators and comparisons ----------------------------------------------------------

char32_t firstScalar(std::string_view text) {
    return text::decodeScalar(text, 0).scalar;
}

char32_t lastScalar(std::string_view text) {
    return unitBefore(text, text.size()).scalar;
}

std::string_view separator(std::string_view before, std::string_view next) {
    if (before.empty() || next.empty()) {
        return {};
    }
    const char32_t first = firstScalar(next);
    if (!text::isAlphanumeric(first)) {
        return {};
    }
    const char32_t last = lastScalar(before);
    if (!text::isAlphanumeric(last) && closingPunctuation.find(last) == std::u32string_view::npos) {
        return {};
    }
    return isUnspaced(first) ? std::string_view() : std::string_view(" ");
}

// Lower-cased, letters and numbers only: "World." and "world" are the same word. Lower-casing
// never turns a letter or number into something else, so a word has at least as many scalars
// after this as it had letters and numbers before.
std::string normalizedWord(std::string_view word) {
    const std::string lower = text::lowercased(word);
    std::string kept;
    for (std::size_t offset = 0; offset < lower.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(lower, offset);
        if (text::isAlphanumeric(decoded.scalar)) {
            kept.append(lower, offset, decoded.length);
        }
        offset += std::max<std::size_t>(decoded.length, 1);
    }
    return kept;
}

std::string joinedWords(const std::vector<std::string_view>& words, std::size_t from) {
    std::string result;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (words[i].empty()) {
            continue;
        }
        if (!result.empty()) {
            result += ' ';
        }
        result += words[i];
    }
    return result;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return text::caseFolded(text::toNFC(a)) == text::caseFolded(text::toNFC(b));
}

// `text` without its first k characters where they repeat the last k of `after`, for k from
// the limit down to 2; a single repeated character is never removed. Only the last `limit`
// characters of `after` can take part.
std::string_view removingRepeatedCharacters(std::string_view text, std::string_view after,
                                            std::int64_t limit) {
    if (limit < 2) {
        return text;
    }
    const std::string_view tail = characterTail(after, static_cast<std::size_t>(limit));
    const auto previousCount = static_cast<std::int64_t>(text::graphemeCount(tail));
    const auto nextCount =
        static_cast<std::int64_t>(text::graphemeCount(text::graphemePrefix(text, limit)));
    const std::int64_t longest = std::min({limit, previousCount, nextCount});
    for (std::int64_t k = longest; k >= 2; --k) {
        const auto count = static_cast<std::size_t>(k);
        if (sameIgnoringCase(text::graphemeSuffix(tail, count),
                             text::graphemePrefix(text, count))) {
            return text.substr(text::graphemePrefix(text, count).size());
        }
    }
    return text;
}

// What `join` already knows of the text so far, so that a seam need not read all of it.
struct KnownFacts {
    std::optional<bool> severalWords;
    std::optional<bool> unspacedScript;
};

// The words of the next text, and the normalised forms of those a seam can compare.
struct NextWords {
    std::vector<std::string_view> words;
    std::vector<std::string> normalized;
    std::size_t considered = 0;  // how many take part in word matching
    std::size_t letterLimit = 0; // the most scalars any normalised one has
};

NextWords nextWords(std::string_view text, std::int64_t maximumOverlapWords) {
    NextWords next;
    next.words = text::splitWords(text);
    next.considered =
        maximumOverlapWords <= 0
            ? 0
            : std::min(next.words.size(), static_cast<std::size_t>(maximumOverlapWords));
    const std::size_t compared = std::max<std::size_t>(next.considered, next.words.empty() ? 0 : 1);
    for (std::size_t i = 0; i < compared; ++i) {
        next.normalized.push_back(normalizedWord(next.words[i]));
        next.letterLimit = std::max(next.letterLimit, scalarCount(next.normalized.back()));
    }
    return next;
}

// Whether the text before the seam has fewer than two words.
bool hasFewerThanTwoWords(const PrecedingTail& tail, std::string_view after,
                          const KnownFacts& known) {
    if (tail.words.size() >= 2 || (tail.words.size() == 1 && tail.longWord)) {
        return false;
    }
    if (tail.wholeText) {
        return true;
    }
    if (known.severalWords) {
        return !*known.severalWords;
    }
    return text::splitWords(after).size() < 2;
}

// The seam between two texts of at most one word each: the whole word repeated, or a repeat
// of characters where both are written without spaces.
std::string singleWordSeam(std::string_view text, std::string_view after, const NextWords& next,
                           const PrecedingTail& tail, std::int64_t maximumOverlapCharacters,
                           const KnownFacts& known) {
    // A long word has more letters than the next text's word can normalise to.
    if (!tail.longWord && !tail.words.empty() && !next.words.empty()) {
        const std::string previous = normalizedWord(tail.words.front());
        if (!previous.empty() && previous == next.normalized.front()) {
            return {};
        }
    }
    if (!containsUnspacedScript(text)) {
        return std::string(text);
    }
    const bool previousUnspaced = known.unspacedScript
                                      ? *known.unspacedScript
                                      : containsUnspacedScriptBefore(after, after.size());
    if (!previousUnspaced) {
        return std::string(text);
    }
    return std::string(removingRepeatedCharacters(text, after, maximumOverlapCharacters));
}

// The longest run of the tail's last words that the next text's first words repeat (0: none).
std::size_t repeatedWordCount(const NextWords& next, const PrecedingTail& tail) {
    // Words of the text before the tail either do not exist or cannot match.
    const std::size_t longest = std::min(next.considered, tail.words.size());
    std::vector<std::string> previous;
    for (std::size_t i = tail.words.size() - longest; i < tail.words.size(); ++i) {
        previous.push_back(normalizedWord(tail.words[i]));
    }
    for (std::size_t k = longest; k >= 1; --k) {
        bool repeats = true;
        for (std::size_t i = 0; i < k && repeats; ++i) {
            const std::string& word = previous[previous.size() - k + i];
            repeats = !word.empty() && word == next.normalized[i];
        }
        if (repeats) {
            return k;
        }
    }
    return 0;
}

// The next text's first word without the characters that repeat the end of the last word
// before the seam, where both are written without spaces; nullopt when nothing repeats.
std::optional<std::string> unspacedWordSeam(std::string_view after, const NextWords& next,
                                            const PrecedingTail& tail,
                                            std::int64_t maximumOverlapCharacters) {
    if (next.words.empty() || (tail.words.empty() && !tail.longWord) ||
        !containsUnspacedScript(next.words.front())) {
        return std::nullopt;
    }
    std::string_view lastWord;
    if (!tail.words.empty()) {
        lastWord = tail.words.back();
        if (!containsUnspacedScript(lastWord)) {
            return std::nullopt;
        }
    } else {
        // Only the end of a long word can meet the next text: look no further back than needed.
        if (!wordEndingAtContainsUnspacedScript(after, tail.longWordEnd)) {
            return std::nullopt;
        }
        lastWord = wordEndingAtTail(after, tail.longWordEnd, maximumOverlapCharacters);
    }
    const std::string_view shortened =
        removingRepeatedCharacters(next.words.front(), lastWord, maximumOverlapCharacters);
    if (shortened.size() == next.words.front().size()) {
        return std::nullopt;
    }
    std::vector<std::string_view> words = next.words;
    words.front() = shortened;
    return joinedWords(words, 0);
}

std::string removingRepeatedPrefixKnowing(std::string_view text, std::string_view after,
                                          std::int64_t maximumOverlapWords,
                                          std::int64_t maximumOverlapCharacters,
                                          const KnownFacts& known) {
    const NextWords next = nextWords(text, maximumOverlapWords);
    const PrecedingTail tail =
        precedingTail(after, std::max<std::size_t>(2, next.considered), next.letterLimit);
    if (next.words.size() < 2 && hasFewerThanTwoWords(tail, after, known)) {
        return singleWordSeam(text, after, next, tail, maximumOverlapCharacters, known);
    }
    if (const std::size_t repeated = repeatedWordCount(next, tail); repeated > 0) {
        return joinedWords(next.words, repeated);
    }
    if (auto shortened = unspacedWordSeam(after, next, tail, maximumOverlapCharacters)) {
        return std::move(*shortened);
    }
    return std::string(text);
}

} // namespace

std::string concatenate(const std::vector<std::string_view>& texts) {
    std::string result;
    for (const auto& raw : texts) {
        const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(raw);
        if (trimmed.empty()) {
            continue;
        }
        result += separator(result, trimmed);
        result += trimmed;
    }
    return result;
}

Accumulator::Accumulator(std::int64_t maximumOverlapWords)
    : maximumOverlapWords_(maximumOverlapWords) {}

void Accumulator::learn(std::string_view piece) {
    whiteSpaceSeen_ = whiteSpaceSeen_ || containsWhiteSpace(piece);
    severalWords_ = severalWords_ || text::splitWords(piece).size() >= 2;
    unspacedScript_ = unspacedScript_ || containsUnspacedScript(piece);
}

std::string Accumulator::removingRepeatedPrefix(std::string_view text,
                                                std::int64_t maximumOverlapCharacters) const {
    KnownFacts known;
    known.unspacedScript = unspacedScript_;
    // The text so far never starts or ends with white space, so without any white space it is
    // one word; with a proven separator it has several; otherwise the seam looks for itself.
    if (!whiteSpaceSeen_) {
        known.severalWords = false;
    } else if (severalWords_) {
        known.severalWords = true;
    }
    return removingRepeatedPrefixKnowing(text, text_, maximumOverlapWords_,
                                         maximumOverlapCharacters, known);
}

void Accumulator::append(std::string_view raw) {
    const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(raw);
    if (trimmed.empty()) {
        return;
    }
    if (text_.empty()) {
        text_ = trimmed;
        learn(trimmed);
        return;
    }
    const std::string remainder = removingRepeatedPrefix(trimmed, joinOverlapCharacters);
    if (remainder.empty()) {
        return;
    }
    const std::string_view gap = separator(text_, remainder);
    if (!gap.empty()) {
        whiteSpaceSeen_ = true;
        severalWords_ = severalWords_ || (certainBreak(lastScalar(text_), U' ') &&
                                          certainBreak(U' ', firstScalar(remainder)));
    }
    text_ += gap;
    text_ += remainder;
    learn(remainder);
}

std::string join(const std::vector<std::string_view>& texts, std::int64_t maximumOverlapWords) {
    Accumulator joined(maximumOverlapWords);
    for (const auto& text : texts) {
        joined.append(text);
    }
    return joined.text();
}

std::string removingRepeatedPrefix(std::string_view text, std::string_view after,
                                   std::int64_t maximumOverlapWords,
                                   std::int64_t maximumOverlapCharacters) {
    return removingRepeatedPrefixKnowing(text, after, maximumOverlapWords, maximumOverlapCharacters,
                                         KnownFacts{});
}

} // namespace vell::TranscriptChunkJoiner
