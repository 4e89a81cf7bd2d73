#include "VellCore/Text/CaseMapping.hpp"

#include "VellCore/Text/ICUSupport.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

namespace vell::text {
namespace {

template <typename Map> std::string mapCase(std::string_view text, Map map) {
    std::string storage;
    const std::string_view input = detail::wellFormed(text, storage);
    std::string out;
    out.reserve(input.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    map(detail::piece(input), sink, status);
    detail::throwIfFailed(status, "Mapping case");
    return out;
}

} // namespace

std::string caseFolded(std::string_view text, const Locale& locale) {
    const uint32_t options =
        detail::usesTurkicCaseRules(locale) ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT;
    return mapCase(text, [&](icu::StringPiece input, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8Fold(options, input, sink, nullptr, status);
    });
}

std::string lowercased(std::string_view text, const Locale& locale) {
    const icu::Locale icu = icuLocale(locale);
    return mapCase(text, [&](icu::StringPiece input, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToLower(icu.getName(), 0, input, sink, nullptr, status);
    });
}

std::string uppercased(std::string_view text, const Locale& locale) {
    const icu::Locale icu = icuLocale(locale);
    return mapCase(text, [&](icu::StringPiece input, icu::ByteSink& sink, UErrorCode& status) {
        icu::CaseMap::utf8ToUpper(icu.getName(), 0, input, sink, nullptr, status);
    });
}

} // namespace vell::text
