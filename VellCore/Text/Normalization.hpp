#pragma once

// Canonical equivalence: the equality, hash and order every stored text field uses.
//
// Two texts are equal when they are canonically equivalent (composed "é" equals "e" followed by
// U+0301). Order is by Unicode scalar values after normalisation to NFC, with no regard to
// locale or case. Ill-formed UTF-8 reads as U+FFFD (see UTF8.hpp), so two texts that differ
// only in which ill-formed bytes they hold are equal.
//
// The common case (ASCII, or text already in NFC) is checked without allocating; only text
// that needs normalising is copied. Pure functions, callable from any thread.

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace vell::text {

std::string toNFC(std::string_view text);
std::string toNFD(std::string_view text);
// Compatibility composition (full-width letters to ASCII, ligatures split): for matching keys.
std::string toNFKC(std::string_view text);
// True when the text is well-formed UTF-8 in NFC.
bool isNFC(std::string_view text);

bool canonicallyEqual(std::string_view a, std::string_view b);
// Consistent with canonicallyEqual: equal texts have equal hashes. Not stable across runs;
// never persist it.
std::size_t canonicalHash(std::string_view text);
std::weak_ordering canonicalCompare(std::string_view a, std::string_view b);
inline bool canonicalLess(std::string_view a, std::string_view b) {
    return canonicalCompare(a, b) < 0;
}

// Function objects for containers keyed by text under canonical equivalence.
struct CanonicalEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicallyEqual(a, b); }
};
struct CanonicalHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return canonicalHash(text); }
};
struct CanonicalLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return canonicalLess(a, b); }
};

} // namespace vell::text
