#pragma once

// The locale that locale-sensitive text operations take explicitly, so that callers decide
// whose conventions apply and tests can pin one. A plain value: a BCP 47 or ICU identifier
// such as "tr", "de_DE" or "en-US". An identifier ICU does not know falls back to the root
// locale's rules.

#include <string>

namespace vell::text {

class Locale {
public:
    explicit Locale(std::string identifier) : identifier_(std::move(identifier)) {}

    // The language-neutral root locale.
    static Locale root() { return Locale(""); }
    // The user's locale from the process environment (LC_ALL, LC_COLLATE/LC_CTYPE, LANG).
    // Read once per call; the app model reads it and injects it where it is needed.
    static Locale current();

    const std::string& identifier() const noexcept { return identifier_; }
    // The language subtag in lower case ("tr" for "tr_TR"), empty for the root locale.
    std::string language() const;

    friend bool operator==(const Locale&, const Locale&) = default;

private:
    std::string identifier_;
};

} // namespace vell::text
