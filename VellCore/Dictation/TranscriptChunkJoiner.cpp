#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <array>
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

char32_t firstScalar(std::string_view text) { return text::decodeScalar(text, 0).scalar; }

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
    const std::int64_t longest =
        std::min({limit, static_cast<std::int64_t>(previous.size()),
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

std::string join(const std::vector<std::string_view>& texts, std::int64_t maximumOverlapWords) {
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
        const std::string remainder =
            removingRepeatedPrefix(trimmed, result, maximumOverlapWords, joinOverlapCharacters);
        if (remainder.empty()) {
            continue;
        }
        const std::string_view gap = separator(result, remainder);
        result += gap;
        result += remainder;
    }
    return result;
}

std::string removingRepeatedPrefix(std::string_view text, std::string_view after,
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

} // namespace vell::TranscriptChunkJoiner
