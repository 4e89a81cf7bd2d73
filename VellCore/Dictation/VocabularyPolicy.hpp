#pragma once

// Whether model vocabulary is applied to a recognition session (a user setting, also stored in
// meeting and job records).

#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string_view>

namespace vell {

enum class VocabularyPolicy {
    disabled,  // no model vocabulary is applied to the session
    automatic, // the engine applies vocabulary with the mechanism the model supports
};

std::string_view rawValue(VocabularyPolicy policy);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<VocabularyPolicy> fromRawValue<VocabularyPolicy>(std::string_view text);

// The raw value; an unknown text is dataCorrupted.
void encode(JSONEncoder& encoder, VocabularyPolicy policy);
void decode(const JSONDecoder& decoder, VocabularyPolicy& policy);

} // namespace vell
