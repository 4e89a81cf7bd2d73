#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// A byte string. In JSON it is written as Base64 text (see VellCore/JSON/JSON.hpp); use
// std::vector<int> for a JSON array of small numbers.
using Bytes = std::vector<std::uint8_t>;

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict: the length must be a multiple of 4 with correct padding and only alphabet characters
// (no whitespace); otherwise nullopt.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace vell
