#pragma once

// SHA-256 of a text's bytes, for socket paths and script fingerprints. Pure, any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vell::automation_detail {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);
// Each byte as two lower-case hexadecimal digits, in order.
std::string lowerHex(const std::uint8_t* bytes, std::size_t count);

} // namespace vell::automation_detail
