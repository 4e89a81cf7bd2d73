#include "VellCore/Text/UTF8.hpp"

#include <cstdint>
#include <cstring>

namespace vell::text {
namespace {

constexpr bool isContinuation(unsigned char byte) noexcept {
    return (byte & 0xC0) == 0x80;
}

// The ASCII run at the start of `text`, eight bytes at a time.
std::size_t asciiPrefixLength(std::string_view text) noexcept {
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
    }
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80) {
        ++i;
    }
    return i;
}

} // namespace

DecodedScalar decodeScalar(std::string_view text, std::size_t offset) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + offset;
    const std::size_t available = text.size() - offset;
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        return {lead, 1, true};
    }

    // Expected length and the allowed range of the second byte, which is where the standard's
    // table of well-formed sequences narrows (no overlongs, no surrogates, nothing past 10FFFF).
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) {
            secondLow = 0xA0;
        } else if (lead == 0xED) {
            secondHigh = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) {
            secondLow = 0x90;
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;
        }
    } else {
        return {replacementCharacter, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        const bool inRange =
            i < available &&
            (i == 1 ? (bytes[i] >= secondLow && bytes[i] <= secondHigh) : isContinuation(bytes[i]));
        if (!inRange) {
            // The bytes read so far are the maximal subpart: one replacement for all of them.
            return {replacementCharacter, i, false};
        }
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    return {value, length, true};
}

bool isASCII(std::string_view text) noexcept {
    return asciiPrefixLength(text) == text.size();
}

bool isValidUTF8(std::string_view text) noexcept {
    std::size_t i = asciiPrefixLength(text);
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const DecodedScalar decoded = decodeScalar(text, i);
        if (!decoded.wellFormed) {
            return false;
        }
        i += decoded.length;
    }
    return true;
}

std::string repairUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const DecodedScalar decoded = decodeScalar(text, i);
        if (decoded.wellFormed) {
            out.append(text.substr(i, decoded.length));
        } else {
            appendUTF8(out, replacementCharacter);
        }
        i += decoded.length;
    }
    return out;
}

void appendUTF8(std::string& out, char32_t scalar) {
    if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) {
        scalar = replacementCharacter;
    }
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

ScalarView::iterator::iterator(std::string_view text, std::size_t offset) noexcept
    : text_(text), offset_(offset) {
    if (offset_ < text_.size()) {
        current_ = decodeScalar(text_, offset_);
    }
}

ScalarView::iterator& ScalarView::iterator::operator++() noexcept {
    offset_ += current_.length;
    current_ = offset_ < text_.size() ? decodeScalar(text_, offset_) : DecodedScalar{};
    return *this;
}

std::u16string toUTF16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char32_t scalar : ScalarView(text)) {
        if (scalar >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(scalar));
        }
    }
    return out;
}

std::string fromUTF16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUTF8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            appendUTF8(out, unit); // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view text) noexcept {
    std::size_t units = asciiPrefixLength(text);
    std::size_t i = units;
    while (i < text.size()) {
        const DecodedScalar decoded = decodeScalar(text, i);
        units += decoded.scalar >= 0x10000 ? 2 : 1;
        i += decoded.length;
    }
    return units;
}

std::optional<std::size_t> utf16Offset(std::string_view text, std::size_t utf8Offset) noexcept {
    if (utf8Offset > text.size()) {
        return std::nullopt;
    }
    const std::size_t ascii = asciiPrefixLength(text.substr(0, utf8Offset));
    std::size_t units = ascii;
    std::size_t i = ascii;
    while (i < utf8Offset) {
        const DecodedScalar decoded = decodeScalar(text, i);
        units += decoded.scalar >= 0x10000 ? 2 : 1;
        i += decoded.length;
    }
    if (i != utf8Offset) {
        return std::nullopt;
    }
    return units;
}

std::optional<std::size_t> utf8Offset(std::string_view text, std::size_t utf16Offset) noexcept {
    const std::size_t ascii = asciiPrefixLength(text);
    if (utf16Offset <= ascii) {
        return utf16Offset;
    }
    std::size_t units = ascii;
    std::size_t i = ascii;
    while (units < utf16Offset && i < text.size()) {
        const DecodedScalar decoded = decodeScalar(text, i);
        units += decoded.scalar >= 0x10000 ? 2 : 1;
        i += decoded.length;
    }
    if (units != utf16Offset) {
        return std::nullopt;
    }
    return i;
}

} // namespace vell::text
