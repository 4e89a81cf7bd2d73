#include "VellCore/Text/Whitespace.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"

namespace vell::text {
namespace {

// Start of the scalar that ends just before byte `end`: the last lead byte before it. Ill-formed
// bytes are their own scalars, so stepping back over at most three continuation bytes and
// decoding forward agrees with the forward reading.
std::size_t previousScalarStart(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    const std::size_t limit = end >= 4 ? end - 4 : 0;
    while (start > limit && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    if (start + decodeScalar(text, start).length != end) {
        return end - 1; // a stray continuation byte, read alone
    }
    return start;
}

template <typename Predicate>
std::string_view trimming(std::string_view text, Predicate isTrimmed) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const DecodedScalar decoded = decodeScalar(text, begin);
        if (!isTrimmed(decoded.scalar)) {
            break;
        }
        begin += decoded.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = previousScalarStart(text, end);
        if (!isTrimmed(decodeScalar(text, start).scalar)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace

std::string_view trimmingWhiteSpace(std::string_view text) {
    return trimming(text, [](char32_t c) { return isWhiteSpace(c); });
}

std::string_view trimmingWhitespacesAndNewlines(std::string_view text) {
    return trimming(text, [](char32_t c) { return isWhitespaceOrNewline(c); });
}

std::vector<std::string_view> splitWords(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t wordStart = 0;
    std::size_t wordEnd = 0; // wordStart == wordEnd: no word open
    forEachGrapheme(text, [&](std::string_view character) {
        const auto offset = static_cast<std::size_t>(character.data() - text.data());
        if (isWhiteSpace(decodeScalar(character, 0).scalar)) {
            if (wordEnd > wordStart) {
                words.push_back(text.substr(wordStart, wordEnd - wordStart));
            }
            wordStart = wordEnd = offset + character.size();
        } else {
            wordEnd = offset + character.size();
        }
        return true;
    });
    if (wordEnd > wordStart) {
        words.push_back(text.substr(wordStart, wordEnd - wordStart));
    }
    return words;
}

} // namespace vell::text
