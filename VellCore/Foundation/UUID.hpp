#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// A 128-bit universally unique identifier, held by value (no allocation).
// The default value is the all-zero UUID; new identities come from `UUID::random()`.
// Thread-safe: a plain value.
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    constexpr UUID() = default;
    constexpr explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // A random (version 4, RFC 4122 variant) UUID from the kernel's random source.
    static UUID random();

    // Parses the standard hyphenated 36-character form (8-4-4-4-12 hexadecimal digits, either
    // case). Anything else — braces, missing hyphens, surrounding spaces — gives nullopt.
    static std::optional<UUID> parse(std::string_view text);

    constexpr const Bytes& bytes() const { return bytes_; }

    // Hyphenated upper-case form, as written in JSON ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
    std::string uuidString() const;
    // Hyphenated lower-case form, for logs and display.
    std::string description() const;

    friend constexpr bool operator==(const UUID&, const UUID&) = default;
    friend constexpr std::strong_ordering operator<=>(const UUID&, const UUID&) = default;

private:
    Bytes bytes_{};
};

} // namespace vell

template <> struct std::hash<vell::UUID> {
    std::size_t operator()(const vell::UUID& uuid) const noexcept;
};
