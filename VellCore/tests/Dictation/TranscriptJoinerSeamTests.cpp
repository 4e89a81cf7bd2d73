// The joiner reads only the end of the transcript so far at each seam. These tests hold it to
// the plain reading that compares whole texts (kept here as the reference), over long
// transcripts and over generated seams in many scripts.
#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vell {
namespace {

// ---- Reference: every seam reads both texts whole -----------------------------------------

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

char32_t firstScalar(std::string_view text) {
    return text::decodeScalar(text, 0).scalar;
}

char32_t lastScalar(std::string_view text) {
    // Step back over continuation bytes to the start of the last sequence.
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           text.size() - start < 4) {
        --start;
    }
    return text::decodeScalar(text, start).scalar;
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

// Lower-cased, letters and numbers only: "World." and "world" are the same word.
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
// the limit down to 2; a single repeated character is never removed.
std::string_view removingRepeatedCharacters(std::string_view text, std::string_view after,
                                            std::int64_t limit) {
    const std::vector<std::string_view> previous = text::graphemes(after);
    const std::vector<std::string_view> next = text::graphemes(text);
    const std::int64_t longest = std::min({limit, static_cast<std::int64_t>(previous.size()),
                                           static_cast<std::int64_t>(next.size())});
    for (std::int64_t k = longest; k >= 2; --k) {
        const auto count = static_cast<std::size_t>(k);
        const std::string_view tail = text::graphemeSuffix(after, count);
        const std::string_view head = text::graphemePrefix(text, count);
        if (sameIgnoringCase(tail, head)) {
            return text.substr(head.size());
        }
    }
    return text;
}

// The first k words of `next` repeat the last k of `previous`, none normalising to nothing.
bool wordsRepeat(const std::vector<std::string_view>& previous,
                 const std::vector<std::string_view>& next, std::size_t k) {
    for (std::size_t i = 0; i < k; ++i) {
        const std::string a = normalizedWord(previous[previous.size() - k + i]);
        if (a.empty() || a != normalizedWord(next[i])) {
            return false;
        }
    }
    return true;
}

std::string referenceRemovingRepeatedPrefix(std::string_view text, std::string_view after,
                                            std::int64_t maximumOverlapWords,
                                            std::int64_t maximumOverlapCharacters) {
    const std::vector<std::string_view> previous = text::splitWords(after);
    const std::vector<std::string_view> next = text::splitWords(text);
    if (previous.size() < 2 && next.size() < 2) {
        const std::string normalizedPrevious = previous.empty() ? "" : normalizedWord(previous[0]);
        const std::string normalizedNext = next.empty() ? "" : normalizedWord(next[0]);
        if (!normalizedPrevious.empty() && normalizedPrevious == normalizedNext) {
            return {};
        }
        if (containsUnspacedScript(after) && containsUnspacedScript(text)) {
            return std::string(removingRepeatedCharacters(text, after, maximumOverlapCharacters));
        }
        return std::string(text);
    }
    const std::int64_t longest =
        std::min({maximumOverlapWords, static_cast<std::int64_t>(next.size()),
                  static_cast<std::int64_t>(previous.size())});
    for (std::int64_t k = longest; k >= 1; --k) {
        if (wordsRepeat(previous, next, static_cast<std::size_t>(k))) {
            return joinedWords(next, static_cast<std::size_t>(k));
        }
    }
    if (!previous.empty() && !next.empty() && containsUnspacedScript(previous.back()) &&
        containsUnspacedScript(next.front())) {
        const std::string_view shortened =
            removingRepeatedCharacters(next.front(), previous.back(), maximumOverlapCharacters);
        if (shortened.size() != next.front().size()) {
            std::vector<std::string_view> words = next;
            words.front() = shortened;
            return joinedWords(words, 0);
        }
    }
    return std::string(text);
}

std::string referenceJoin(const std::vector<std::string_view>& texts, std::int64_t words) {
    std::string result;
    for (const auto& raw : texts) {
        const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(raw);
        if (trimmed.empty()) {
            continue;
        }
        if (result.empty()) {
            result = trimmed;
            continue;
        }
        const std::string remainder = referenceRemovingRepeatedPrefix(trimmed, result, words, 48);
        if (remainder.empty()) {
            continue;
        }
        result += separator(result, remainder);
        result += remainder;
    }
    return result;
}

// Failure messages show the bytes, since the generated texts mix scripts and ill-formed bytes.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

// ---- Generated transcripts ---------------------------------------------------------------

// Pieces chosen for the seam rules: cased words and punctuation, unspaced scripts, characters
// of several scalars (combining marks, flags, Hangul jamo, an emoji sequence), white space that
// is not a plain space, and a prepended mark that joins the space after it.
const std::vector<std::string> pieces = {"hello",
                                         "Hello",
                                         "world.",
                                         "World",
                                         "the",
                                         "THE",
                                         "cat",
                                         "-",
                                         "...",
                                         "42",
                                         "\u00C9t\u00E9",
                                         "e\u0301t\u00E9",
                                         "\u03A3\u03A3",
                                         "\u4F60",
                                         "\u597D",
                                         "\u4E16\u754C",
                                         "\u3042\u308A",
                                         "\uD55C\uAE00",
                                         "\u1100\u1161",
                                         "\u0E2A\u0E27\u0E31\u0E2A",
                                         "\U0001F1EB\U0001F1F7",
                                         "\U0001F468\u200D\U0001F469",
                                         "\u0D4E",
                                         "\u0301",
                                         "\u00A0",
                                         "\u3000",
                                         "\n",
                                         " ",
                                         " ",
                                         " ",
                                         " ",
                                         "\xFF",
                                         "x\xE4\xB8"};

std::string generated(std::mt19937& random, std::size_t count) {
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += pieces[pick(random)];
    }
    return out;
}

// A chunk that often begins by repeating the end of the text before it, as overlapping audio
// chunks do.
std::string nextChunk(std::mt19937& random, std::string_view before) {
    std::uniform_int_distribution<int> coin(0, 2);
    std::string chunk;
    if (coin(random) != 0 && !before.empty()) {
        const std::size_t take = std::uniform_int_distribution<std::size_t>(1, 24)(random);
        const std::string_view tail = text::graphemeSuffix(before, take);
        chunk += coin(random) == 0 ? text::uppercased(tail) : std::string(tail);
    }
    chunk += generated(random, std::uniform_int_distribution<std::size_t>(0, 8)(random));
    return chunk;
}

TEST(TranscriptJoinerSeamTests, SeamsMatchTheWholeTextReading) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 4000; ++round) {
        const std::string after = generated(random, round % 40);
        const std::string text = nextChunk(random, after);
        for (const std::int64_t words : {0, 1, 3, 24}) {
            for (const std::int64_t characters : {1, 2, 5, 48}) {
                ASSERT_EQ(
                    TranscriptChunkJoiner::removingRepeatedPrefix(text, after, words, characters),
                    referenceRemovingRepeatedPrefix(text, after, words, characters))
                    << "text: " << escaped(text) << "\nafter: " << escaped(after) << "\nwords "
                    << words << " characters " << characters;
            }
        }
    }
}

TEST(TranscriptJoinerSeamTests, LongTranscriptsJoinAsTheWholeTextReading) {
    const struct {
        const char* name;
        std::vector<std::string> alphabet; // the pieces this transcript is written in
    } scripts[] = {
        {"spaced words", {"alpha ", "beta ", "Gamma. ", "delta, ", "42 "}},
        {"unspaced script", {"\u4F60", "\u597D", "\u4E16\u754C", "\u3002"}},
        {"unspaced with a few spaced words", {"\u4F60", "\u597D", "\u4E16", " ok ", "\u754C"}},
        {"Korean words", {"\uD55C\uAE00 ", "\uC548\uB155", "\uD558\uC138\uC694 "}},
        {"Thai", {"\u0E2A\u0E27\u0E31\u0E2A", "\u0E14\u0E35", "\u0E04\u0E23\u0E31\u0E1A"}},
        {"everything", pieces},
    };
    for (const auto& script : scripts) {
        std::mt19937 random(7);
        std::uniform_int_distribution<std::size_t> pick(0, script.alphabet.size() - 1);
        std::vector<std::string> chunks;
        std::string previous;
        for (int i = 0; i < 40; ++i) {
            std::string chunk;
            if (!previous.empty() && i % 3 != 0) {
                chunk = std::string(text::graphemeSuffix(previous, 1 + i % 20));
            }
            for (int j = 0; j < 12; ++j) {
                chunk += script.alphabet[pick(random)];
            }
            chunks.push_back(chunk);
            previous = chunk;
        }
        const std::vector<std::string_view> views(chunks.begin(), chunks.end());
        for (const std::int64_t words : {0, 2, 24}) {
            EXPECT_EQ(TranscriptChunkJoiner::join(views, words), referenceJoin(views, words))
                << script.name << ", words " << words;
            // Cleaning each chunk against the text so far before appending it, one at a time.
            TranscriptChunkJoiner::Accumulator accumulated(words);
            std::string soFar;
            for (std::size_t i = 0; i < 30; ++i) {
                const std::string& chunk = chunks[i];
                const std::string cleaned = accumulated.removingRepeatedPrefix(chunk, 48);
                const std::string expected =
                    referenceRemovingRepeatedPrefix(chunk, soFar, words, 48);
                ASSERT_EQ(cleaned, expected) << script.name << ", words " << words;
                accumulated.append(cleaned);
                soFar = referenceJoin({soFar, expected}, words);
                ASSERT_EQ(accumulated.text(), soFar) << script.name << ", words " << words;
            }
        }
    }
}

} // namespace
} // namespace vell
