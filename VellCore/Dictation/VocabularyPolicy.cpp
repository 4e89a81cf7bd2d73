#include "VellCore/Dictation/VocabularyPolicy.hpp"

#include "VellCore/Records/RawValueTable.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {
namespace {
constexpr std::pair<VocabularyPolicy, std::string_view> policyNames[] = {
    {VocabularyPolicy::disabled, "disabled"},
    {VocabularyPolicy::automatic, "automatic"},
};
} // namespace

std::string_view rawValue(VocabularyPolicy policy) {
    return records_detail::rawValueIn(policyNames, policy);
}

template <> std::optional<VocabularyPolicy> fromRawValue<VocabularyPolicy>(std::string_view text) {
    return records_detail::valueIn(policyNames, text);
}

void encode(JSONEncoder& encoder, VocabularyPolicy policy) {
    encoder.rawValue(policy, policyNames);
}

void decode(const JSONDecoder& decoder, VocabularyPolicy& policy) {
    decoder.rawValue(policy, policyNames);
}

} // namespace vell
