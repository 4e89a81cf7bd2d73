#pragma once

// Case mapping and full case folding. Results are well-formed UTF-8 (see UTF8.hpp); lengths
// may change ("ß" upper-cases to "SS" and folds to "ss"). Pure functions, any thread.

#include "VellCore/Text/Locale.hpp"

#include <string>
#include <string_view>

namespace vell::text {

// Full Unicode case folding, for case-insensitive keys: "Straße" and "STRASSE" both fold to
// "strasse". Accents and character widths are kept. With the root locale (the default) the
// folding is the same everywhere; a Turkish or Azerbaijani locale folds "I" to "ı" and "İ" to
// "i".
std::string caseFolded(std::string_view text, const Locale& locale = Locale::root());

// Lower and upper case by the locale's rules ("I" lower-cases to "ı" in Turkish); the root
// locale, the default, gives the same result everywhere.
std::string lowercased(std::string_view text, const Locale& locale = Locale::root());
std::string uppercased(std::string_view text, const Locale& locale = Locale::root());

} // namespace vell::text
