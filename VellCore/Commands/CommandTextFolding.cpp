#include "VellCore/Commands/CommandTextFolding.hpp"

#include <stdexcept>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vell::commands_detail {
namespace {

const icu::Normalizer2& normalizer(bool decompose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance = decompose ? icu::Normalizer2::getNFKDInstance(status)
                                                 : icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || instance == nullptr) {
        throw std::runtime_error("ICU normalizer unavailable");
    }
    return *instance;
}

} // namespace

std::string foldedForMatching(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString decomposed = normalizer(true).normalize(source, status);
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK) {
            continue; // diacritics
        }
        stripped.append(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    const icu::UnicodeString composed = normalizer(false).normalize(stripped, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU normalization failed");
    }
    std::string result;
    composed.toUTF8String(result);
    return result;
}

} // namespace vell::commands_detail
