#pragma once

// The term spellings one recognition request used, by source; kept inside the session's
// vocabulary plan. A plain value.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vell {

class VocabularyInputSnapshot;

struct VocabularyInputRecord {
    // The `canonical` of every saved term, in dictionary order, without caps or de-duplication.
    std::vector<std::string> savedTerms;
    // The screen spellings the composition admitted, in admission order.
    std::vector<std::string> screenTerms;
    // The application spellings the composition admitted, in admission order.
    std::vector<std::string> applicationTerms;

    // What a composition of `snapshot` with these caps uses. An engine that passes the caps of
    // its own composition records exactly the session-only spellings its recognition received.
    static VocabularyInputRecord of(const VocabularyInputSnapshot& snapshot,
                                    std::int64_t screenTermLimit,
                                    std::int64_t applicationTermLimit);

    bool isEmpty() const {
        return savedTerms.empty() && screenTerms.empty() && applicationTerms.empty();
    }

    friend bool operator==(const VocabularyInputRecord& a, const VocabularyInputRecord& b);
};

// All three keys written; "savedTerms" and "screenTerms" required, a missing
// "applicationTerms" reads as the empty list.
void encode(JSONEncoder& encoder, const VocabularyInputRecord& record);
void decode(const JSONDecoder& decoder, VocabularyInputRecord& record);

} // namespace vell

template <> struct std::hash<vell::VocabularyInputRecord> {
    std::size_t operator()(const vell::VocabularyInputRecord& record) const noexcept;
};
