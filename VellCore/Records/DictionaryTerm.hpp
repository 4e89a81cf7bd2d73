#pragma once

// One entry of the user's personal dictionary: a preferred spelling that recognition is biased
// towards. A plain value; copy it to and read it from any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Text/Locale.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vell {

struct DictionaryTerm {
    // Identity; a replacement's `termID` refers to it.
    UUID id;
    // The spelling exactly as the user wants it written (stored as given: no trimming, folding
    // or normalisation; trimming is the caller's business).
    std::string canonical;
    // When the term was first added.
    Date createdAt;
    // When `canonical` was last set.
    Date updatedAt;

    // The terms sorted for display by `canonical` alone: case-insensitive under `locale`,
    // accents significant, digits one by one; stable, so equal texts keep their input order.
    static std::vector<DictionaryTerm> displayOrder(const std::vector<DictionaryTerm>& terms,
                                                    const text::Locale& locale);
    // The same under the user's current locale.
    static std::vector<DictionaryTerm> displayOrder(const std::vector<DictionaryTerm>& terms);

    // All four fields; `canonical` by canonical equivalence ("API" and "api" differ).
    friend bool operator==(const DictionaryTerm& a, const DictionaryTerm& b);
};

// {"id": "UPPER-CASE-UUID", "canonical", "createdAt", "updatedAt"}: all four required.
void encode(JSONEncoder& encoder, const DictionaryTerm& term);
void decode(const JSONDecoder& decoder, DictionaryTerm& term);

} // namespace vell

template <> struct std::hash<vell::DictionaryTerm> {
    std::size_t operator()(const vell::DictionaryTerm& term) const noexcept;
};
