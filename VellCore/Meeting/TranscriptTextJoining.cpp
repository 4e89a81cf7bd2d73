#include "VellCore/Meeting/TranscriptTextJoining.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vell {
namespace {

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

} // namespace

std::string concatenateTranscriptTexts(const std::vector<std::string_view>& texts) {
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

} // namespace vell
