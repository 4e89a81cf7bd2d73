#pragma once

// One substitution of recognised text by a dictionary term's text. It keeps its own copy of
// the text, so it stays readable after the term changes or is deleted. A plain value.

#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace vell {

struct DictionaryReplacement {
    // The text as it was recognised.
    std::string original;
    // The text that took its place (the term's `canonical`).
    std::string replacement;
    // The `id` of the term whose text was used; may name a term that no longer exists.
    UUID termID;

    // All three fields; texts by canonical equivalence.
    friend bool operator==(const DictionaryReplacement& a, const DictionaryReplacement& b);
};

// {"original", "replacement", "termID": "UPPER-CASE-UUID"}: all three required.
void encode(JSONEncoder& encoder, const DictionaryReplacement& replacement);
void decode(const JSONDecoder& decoder, DictionaryReplacement& replacement);

} // namespace vell

template <> struct std::hash<vell::DictionaryReplacement> {
    std::size_t operator()(const vell::DictionaryReplacement& replacement) const noexcept;
};
