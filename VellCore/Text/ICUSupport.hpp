#pragma once

// Private to VellCore/Text: the glue between our UTF-8 strings and ICU. Only .cpp files of
// this folder include it, so ICU headers stay out of the public headers.

#include "VellCore/Text/ICULocale.hpp"
#include "VellCore/Text/Locale.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <string>
#include <string_view>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/utypes.h>

namespace vell::text::detail {

// Throws std::runtime_error naming the failed ICU call. ICU fails only when its data or memory
// is missing, which no caller can mend, so this is not one of the system's user-facing errors.
void throwIfFailed(UErrorCode status, const char* operation);

// `text` itself when well-formed, else its repaired copy kept in `storage`, so ICU sees only
// well-formed input and every operation reads ill-formed bytes the same way.
std::string_view wellFormed(std::string_view text, std::string& storage);

inline icu::StringPiece piece(std::string_view text) {
    return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

// ICU's shared normalisers, loaded once.
const icu::Normalizer2& nfcNormalizer();
const icu::Normalizer2& nfdNormalizer();
const icu::Normalizer2& nfkcNormalizer();

// Turkish and Azerbaijani map dotted and dotless i differently from every other language.
bool usesTurkicCaseRules(const Locale& locale);

} // namespace vell::text::detail
