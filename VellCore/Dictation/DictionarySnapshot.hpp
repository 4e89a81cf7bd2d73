#pragma once

// The saved dictionary frozen at one moment, as a recognition session is prepared with it.
// A plain value.

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vell {

struct DictionarySnapshot {
    // Opaque name of the dictionary state the terms were read in; plans copy it as their
    // `dictionaryRevision` and engines key their caches by it.
    std::string revision;
    // The saved terms, in the order the producer gave them.
    std::vector<DictionaryTerm> terms;

    // Revision "empty", no terms.
    static DictionarySnapshot empty();

    friend bool operator==(const DictionarySnapshot& a, const DictionarySnapshot& b);
};

// {"revision", "terms"}: both required.
void encode(JSONEncoder& encoder, const DictionarySnapshot& snapshot);
void decode(const JSONDecoder& decoder, DictionarySnapshot& snapshot);

} // namespace vell

template <> struct std::hash<vell::DictionarySnapshot> {
    std::size_t operator()(const vell::DictionarySnapshot& snapshot) const noexcept;
};
