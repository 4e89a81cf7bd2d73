#pragma once

// What a recognition model offers for the user's vocabulary: its preferred mechanism, the
// strategies its adapter implements with their maturity, and whether it takes session-only
// (screen and application) terms. Carried by the recognition model's descriptor.

#include "VellCore/Dictation/VocabularyMechanism.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// Raw values are the case names. An `unavailable` strategy is declared but never offered.
enum class VocabularyStrategyMaturity { production, beta, unavailable };

std::string_view rawValue(VocabularyStrategyMaturity maturity);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<VocabularyStrategyMaturity>
fromRawValue<VocabularyStrategyMaturity>(std::string_view text);
void encode(JSONEncoder& encoder, VocabularyStrategyMaturity maturity);
void decode(const JSONDecoder& decoder, VocabularyStrategyMaturity& maturity);

// One strategy a model's adapter implements.
struct VocabularyStrategyDescriptor {
    VocabularyMechanism mechanism = VocabularyMechanism::none;
    VocabularyStrategyMaturity maturity = VocabularyStrategyMaturity::production;
    VocabularyEncoderReuse encoderReuse = VocabularyEncoderReuse::none;
    // An extra model the strategy needs (the auxiliary acoustic model, ...).
    std::optional<std::string> resourceModelID;
    // Human-readable explanation.
    std::string detail;

    friend bool operator==(const VocabularyStrategyDescriptor&,
                           const VocabularyStrategyDescriptor&) = default;
};

// "resourceModelID" is written only when present and may be missing; the rest is required.
void encode(JSONEncoder& encoder, const VocabularyStrategyDescriptor& strategy);
void decode(const JSONDecoder& decoder, VocabularyStrategyDescriptor& strategy);

struct VocabularyCapabilities {
    // The mechanism used unless a session asks for another; absent when none is declared.
    std::optional<VocabularyMechanism> preferredMechanism;
    // Every declared strategy, in declaration order.
    std::vector<VocabularyStrategyDescriptor> strategies;
    // Whether the model takes session-only terms.
    bool acceptsEphemeralTerms = false;

    // No preferred mechanism, no strategies, no session-only terms.
    static const VocabularyCapabilities& unsupported();

    // The strategies whose maturity is not `unavailable`, in order.
    std::vector<VocabularyStrategyDescriptor> availableStrategies() const;
    // Session-only terms accepted, some preferred mechanism declared (`none` counts) and at
    // least one available strategy.
    bool supportsScreenVocabulary() const;

    friend bool operator==(const VocabularyCapabilities&, const VocabularyCapabilities&) = default;
};

// "preferredMechanism" left out when absent; "strategies" required; "acceptsEphemeralTerms"
// always written, and read as false when missing.
void encode(JSONEncoder& encoder, const VocabularyCapabilities& capabilities);
void decode(const JSONDecoder& decoder, VocabularyCapabilities& capabilities);

} // namespace vell

template <> struct std::hash<vell::VocabularyStrategyDescriptor> {
    std::size_t operator()(const vell::VocabularyStrategyDescriptor& strategy) const noexcept;
};
template <> struct std::hash<vell::VocabularyCapabilities> {
    std::size_t operator()(const vell::VocabularyCapabilities& capabilities) const noexcept;
};
