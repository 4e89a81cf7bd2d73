#pragma once

// Reading the few response headers the downloads look at. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vell::HTTPHeaderValues {

// "Name: value\r\n" → (name, value) with the value's surrounding white space removed; none for
// a line without ':'.
std::optional<std::pair<std::string_view, std::string_view>> splitHeaderLine(std::string_view line);

// Header names compare without regard to ASCII case.
bool namesEqual(std::string_view a, std::string_view b);

// A decimal count of bytes; none for anything else.
std::optional<std::int64_t> parseContentLength(std::string_view value);

// A decimal number of seconds ("120", "1.5"); none for an HTTP date, an empty value or any
// other text, and for values that are not finite.
std::optional<double> parseRetryAfter(std::string_view value);

} // namespace vell::HTTPHeaderValues
