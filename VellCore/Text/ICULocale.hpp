#pragma once

// The ICU locale of a `Locale`, for this library's sources that call ICU themselves (calendar
// formats, list patterns). It includes an ICU header, so no public header includes it.

#include "VellCore/Text/Locale.hpp"

#include <unicode/locid.h>

namespace vell::text {

// Takes both ICU ("en_US") and BCP 47 ("en-US") identifiers.
icu::Locale icuLocale(const Locale& locale);

} // namespace vell::text
