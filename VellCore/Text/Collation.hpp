#pragma once

// Locale-aware ordering of texts for display, under a locale the caller injects (the app model
// passes the user's current locale). Canonically equivalent texts always compare equal.
// Pure functions, callable from any thread (each thread keeps its own ICU collators).

#include "VellCore/Text/Locale.hpp"

#include <compare>
#include <string_view>

namespace vell::text {

// Case-insensitive order under `locale`: letters that differ only in case are equivalent
// (using the locale's case rules, so "I" matches "ı" in Turkish and "i" elsewhere); accents,
// character widths and other marks are significant; digits compare one by one ("Term10" before
// "Term2").
std::weak_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b,
                                                   const Locale& locale);

// The order a file browser uses for names: case- and width-insensitive, accents significant,
// runs of digits compared by numeric value ("file2" before "file10").
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b,
                                            const Locale& locale);

} // namespace vell::text
