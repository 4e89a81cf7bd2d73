#include "VellCore/Dictation/TranscriptLexicalUnit.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <memory>
#include <stdexcept>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <utility>

namespace vell {
namespace {

struct Range {
    std::size_t begin;
    std::size_t end;
};

bool isMark(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_M_MASK) != 0;
}

// Letters, marks, numbers and U+0027 only.
std::string clean(std::string_view text) {
    std::string kept;
    for (std::size_t offset = 0; offset < text.size();) {
        const text::DecodedScalar decoded = text::decodeScalar(text, offset);
        if (text::isAlphanumeric(decoded.scalar) || isMark(decoded.scalar) ||
            decoded.scalar == U'\'') {
            kept.append(text, offset, decoded.length);
        }
        offset += decoded.length;
    }
    return kept;
}

bool isIdeograph(char32_t scalar) {
    return (scalar >= 0x3400 && scalar <= 0x9FFF) || (scalar >= 0xF900 && scalar <= 0xFAFF) ||
           (scalar >= 0x20000 && scalar <= 0x2FA1F) || (scalar >= 0x30000 && scalar <= 0x3347F);
}

bool isWhitespaceCharacter(std::string_view character) {
    return text::isWhiteSpace(text::decodeScalar(character, 0).scalar);
}

// Dictionary-based word boundaries for Japanese; tokens with something pronounceable.
std::vector<Range> japaneseTokens(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(
        icu::BreakIterator::createWordInstance(icu::Locale::getJapanese(), status));
    if (U_FAILURE(status)) {
        throw std::runtime_error("Creating a Japanese word break iterator failed");
    }
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<int64_t>(text.size()), &status);
    words->setText(&utext, status);
    utext_close(&utext);
    if (U_FAILURE(status)) {
        throw std::runtime_error("Setting the text of a word break iterator failed");
    }
    std::vector<Range> tokens;
    int32_t start = words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE;
         start = end, end = words->next()) {
        const Range range{static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
        if (!clean(text.substr(range.begin, range.end - range.begin)).empty()) {
            tokens.push_back(range);
        }
    }
    return tokens;
}

// Each ideograph alone; runs of other pronounceable characters (Latin words, numbers) whole.
std::vector<Range> chineseTokens(std::string_view text) {
    std::vector<Range> tokens;
    std::optional<std::size_t> runStart;
    std::size_t offset = 0;
    const auto closeRun = [&](std::size_t at) {
        if (runStart) {
            tokens.push_back({*runStart, at});
            runStart.reset();
        }
    };
    text::forEachGrapheme(text, [&](std::string_view character) {
        bool ideograph = false;
        for (const char32_t scalar : text::ScalarView(character)) {
            ideograph = ideograph || isIdeograph(scalar);
        }
        if (ideograph) {
            closeRun(offset);
            tokens.push_back({offset, offset + character.size()});
        } else if (isWhitespaceCharacter(character) || clean(character).empty()) {
            closeRun(offset);
        } else if (!runStart) {
            runStart = offset;
        }
        offset += character.size();
        return true;
    });
    closeRun(offset);
    return tokens;
}

// Runs of characters that are not white space, when they hold something pronounceable.
std::vector<Range> spacedTokens(std::string_view text) {
    std::vector<Range> tokens;
    std::optional<std::size_t> runStart;
    std::size_t offset = 0;
    const auto closeRun = [&](std::size_t at) {
        if (runStart && !clean(text.substr(*runStart, at - *runStart)).empty()) {
            tokens.push_back({*runStart, at});
        }
        runStart.reset();
    };
    text::forEachGrapheme(text, [&](std::string_view character) {
        if (isWhitespaceCharacter(character)) {
            closeRun(offset);
        } else if (!runStart) {
            runStart = offset;
        }
        offset += character.size();
        return true;
    });
    closeRun(offset);
    return tokens;
}

} // namespace

std::vector<TranscriptLexicalUnit>
TranscriptLexicalUnit::split(std::string_view given, const std::optional<std::string>& language) {
    // Offsets below are byte offsets; reading ill-formed bytes one way everywhere keeps the
    // surfaces whole.
    const std::string repaired = text::repairUTF8(given);
    const std::string_view text = repaired;
    const std::string name = language ? text::lowercased(*language) : std::string();
    std::vector<Range> tokens;
    if (name == "japanese" || name == "ja") {
        tokens = japaneseTokens(text);
    } else if (name == "chinese" || name == "zh" || name == "cantonese" || name == "yue") {
        tokens = chineseTokens(text);
    } else {
        tokens = spacedTokens(text);
    }
    std::vector<TranscriptLexicalUnit> units;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::size_t from = i == 0 ? 0 : tokens[i].begin;
        const std::size_t to = i + 1 < tokens.size() ? tokens[i + 1].begin : text.size();
        units.push_back(TranscriptLexicalUnit{
            std::string(text.substr(from, to - from)),
            clean(text.substr(tokens[i].begin, tokens[i].end - tokens[i].begin))});
    }
    return units;
}

} // namespace vell
