#include "VellCore/Models/VocabularyCapabilities.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using Maturity = VocabularyStrategyMaturity;
constexpr std::pair<Maturity, std::string_view> maturityNames[] = {
    {Maturity::production, "production"},
    {Maturity::beta, "beta"},
    {Maturity::unavailable, "unavailable"},
};
} // namespace

std::string_view rawValue(VocabularyStrategyMaturity maturity) {
    return catalog_detail::rawValueIn(maturityNames, maturity);
}
template <>
std::optional<VocabularyStrategyMaturity>
fromRawValue<VocabularyStrategyMaturity>(std::string_view text) {
    return catalog_detail::valueIn(maturityNames, text);
}
void encode(JSONEncoder& encoder, VocabularyStrategyMaturity maturity) {
    encoder.rawValue(maturity, maturityNames);
}
void decode(const JSONDecoder& decoder, VocabularyStrategyMaturity& maturity) {
    decoder.rawValue(maturity, maturityNames);
}

void encode(JSONEncoder& encoder, const VocabularyStrategyDescriptor& strategy) {
    encoder.field("mechanism", strategy.mechanism);
    encoder.field("maturity", strategy.maturity);
    encoder.field("encoderReuse", strategy.encoderReuse);
    encoder.field("resourceModelID", strategy.resourceModelID);
    encoder.field("detail", strategy.detail);
}

void decode(const JSONDecoder& decoder, VocabularyStrategyDescriptor& strategy) {
    decoder.field("mechanism", strategy.mechanism);
    decoder.field("maturity", strategy.maturity);
    decoder.field("encoderReuse", strategy.encoderReuse);
    decoder.field("resourceModelID", strategy.resourceModelID);
    decoder.field("detail", strategy.detail);
}

const VocabularyCapabilities& VocabularyCapabilities::unsupported() {
    static const VocabularyCapabilities value{};
    return value;
}

std::vector<VocabularyStrategyDescriptor> VocabularyCapabilities::availableStrategies() const {
    std::vector<VocabularyStrategyDescriptor> available;
    for (const auto& strategy : strategies) {
        if (strategy.maturity != VocabularyStrategyMaturity::unavailable) {
            available.push_back(strategy);
        }
    }
    return available;
}

bool VocabularyCapabilities::supportsScreenVocabulary() const {
    return acceptsEphemeralTerms && preferredMechanism.has_value() &&
           !availableStrategies().empty();
}

void encode(JSONEncoder& encoder, const VocabularyCapabilities& capabilities) {
    encoder.field("preferredMechanism", capabilities.preferredMechanism);
    encoder.field("strategies", capabilities.strategies);
    encoder.field("acceptsEphemeralTerms", capabilities.acceptsEphemeralTerms);
}

void decode(const JSONDecoder& decoder, VocabularyCapabilities& capabilities) {
    decoder.field("preferredMechanism", capabilities.preferredMechanism);
    decoder.field("strategies", capabilities.strategies);
    decoder.fieldOr("acceptsEphemeralTerms", capabilities.acceptsEphemeralTerms, false);
}

} // namespace vell

std::size_t std::hash<vell::VocabularyStrategyDescriptor>::operator()(
    const vell::VocabularyStrategyDescriptor& s) const noexcept {
    return vell::catalog_detail::hashAll(s.mechanism, s.maturity, s.encoderReuse, s.resourceModelID,
                                         s.detail);
}

std::size_t std::hash<vell::VocabularyCapabilities>::operator()(
    const vell::VocabularyCapabilities& c) const noexcept {
    return vell::catalog_detail::hashAll(c.preferredMechanism, c.strategies,
                                         c.acceptsEphemeralTerms);
}
