#include "VellCore/Text/CharacterProperties.hpp"

#include <unicode/uchar.h>

namespace vell::text {
namespace {

UChar32 codePoint(char32_t scalar) {
    return static_cast<UChar32>(scalar);
}

bool inCategories(char32_t scalar, uint32_t mask) {
    return (U_GET_GC_MASK(codePoint(scalar)) & mask) != 0;
}

} // namespace

bool isWhiteSpace(char32_t scalar) noexcept {
    if (scalar < 0x80) {
        return scalar == ' ' || (scalar >= 0x09 && scalar <= 0x0D);
    }
    return u_hasBinaryProperty(codePoint(scalar), UCHAR_WHITE_SPACE);
}

bool isWhitespaceOrNewline(char32_t scalar) noexcept {
    if (scalar < 0x80) {
        return scalar == ' ' || (scalar >= 0x09 && scalar <= 0x0D);
    }
    return scalar == 0x85 || inCategories(scalar, U_GC_Z_MASK);
}

bool isAlphanumeric(char32_t scalar) noexcept {
    return inCategories(scalar, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK);
}

bool isAlphabetic(char32_t scalar) noexcept {
    return u_hasBinaryProperty(codePoint(scalar), UCHAR_ALPHABETIC);
}

bool isNumeric(char32_t scalar) noexcept {
    return inCategories(scalar, U_GC_N_MASK);
}

bool isDashPunctuation(char32_t scalar) noexcept {
    return inCategories(scalar, U_GC_PD_MASK);
}

} // namespace vell::text
