#include "VellCore/Text/ICUSupport.hpp"

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <unicode/uloc.h>

namespace vell::text::detail {

void throwIfFailed(UErrorCode status, const char* operation) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string(operation) + " failed: " + u_errorName(status));
    }
}

std::string_view wellFormed(std::string_view text, std::string& storage) {
    if (isValidUTF8(text)) {
        return text;
    }
    storage = repairUTF8(text);
    return storage;
}

bool usesTurkicCaseRules(const Locale& locale) {
    const std::string language = locale.language();
    return language == "tr" || language == "az";
}

namespace {
const icu::Normalizer2& loaded(const icu::Normalizer2* (*get)(UErrorCode&), const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = get(status);
    throwIfFailed(status, name);
    return *normalizer;
}
} // namespace

const icu::Normalizer2& nfcNormalizer() {
    static const icu::Normalizer2& instance =
        loaded(&icu::Normalizer2::getNFCInstance, "Loading NFC data");
    return instance;
}

const icu::Normalizer2& nfdNormalizer() {
    static const icu::Normalizer2& instance =
        loaded(&icu::Normalizer2::getNFDInstance, "Loading NFD data");
    return instance;
}

const icu::Normalizer2& nfkcNormalizer() {
    static const icu::Normalizer2& instance =
        loaded(&icu::Normalizer2::getNFKCInstance, "Loading NFKC data");
    return instance;
}

} // namespace vell::text::detail

namespace vell::text {

icu::Locale icuLocale(const Locale& locale) {
    // forLanguageTag reads BCP 47 only; createFromName reads ICU identifiers.
    const std::string& id = locale.identifier();
    if (id.find('-') != std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale parsed = icu::Locale::forLanguageTag(id, status);
        if (U_SUCCESS(status)) {
            return parsed;
        }
    }
    return icu::Locale::createFromName(id.c_str());
}

Locale Locale::current() {
    // The same order as POSIX locale resolution; "C" and "POSIX" are ICU's en_US_POSIX.
    for (const char* name : {"LC_ALL", "LC_COLLATE", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string id(value);
        id = id.substr(0, id.find_first_of(".@")); // drop ".UTF-8" and "@modifier"
        if (id == "C" || id == "POSIX") {
            return Locale("en_US_POSIX");
        }
        return Locale(id);
    }
    return root();
}

std::string Locale::language() const {
    std::string language = icuLocale(*this).getLanguage();
    for (char& c : language) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return language;
}

} // namespace vell::text
