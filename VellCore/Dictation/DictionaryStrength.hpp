#pragma once

// How strongly dictionary terms bias recognition, 0 (off) through 100. A plain value.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vell {

class DictionaryStrength {
public:
    static constexpr std::int64_t minimum = 0;
    static constexpr std::int64_t maximum = 100;

    // The default: 50.
    constexpr DictionaryStrength() = default;
    // Clamps into minimum...maximum (-5 gives 0, 250 gives 100).
    constexpr explicit DictionaryStrength(std::int64_t value)
        : value_(value < minimum ? minimum : (value > maximum ? maximum : value)) {}

    static constexpr DictionaryStrength balanced() { return DictionaryStrength(50); }

    constexpr std::int64_t value() const { return value_; }
    constexpr bool isDisabled() const { return value_ == 0; }
    // value / 100, in 0...1.
    constexpr float normalized() const { return static_cast<float>(value_) / 100.0f; }
    // The weight of the decoder-biasing routes, 0...2.
    constexpr float turboBiasAlpha() const { return normalized() * 2.0f; }
    // The context-bias weight of the auxiliary acoustic route, 0...6.
    constexpr float auxiliaryCTCContextBiasWeight() const { return normalized() * 6.0f; }

    friend constexpr bool operator==(DictionaryStrength, DictionaryStrength) = default;

private:
    std::int64_t value_ = 50;
};

// {"value": integer}; reading clamps into 0...100, a missing "value" fails.
void encode(JSONEncoder& encoder, const DictionaryStrength& strength);
void decode(const JSONDecoder& decoder, DictionaryStrength& strength);

} // namespace vell

template <> struct std::hash<vell::DictionaryStrength> {
    std::size_t operator()(vell::DictionaryStrength strength) const noexcept {
        return std::hash<std::int64_t>{}(strength.value());
    }
};
