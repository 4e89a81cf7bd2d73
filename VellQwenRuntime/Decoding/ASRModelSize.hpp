#pragma once

// The two published sizes of the Qwen3 speech model, recognised from a model identifier (the
// hub repository id of the installed model), with the architecture values of each size.

#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoderConfig.hpp"
#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

namespace vell {

struct ASRModelSize {
    enum Value {
        small, // the 0.6B model
        large, // the 1.7B model
    };

    constexpr ASRModelSize(Value value) : value(value) {}

    // `large` when the identifier contains "1.7B" or "1.7b" (as written), else `small`.
    static ASRModelSize detect(std::string_view modelID);
    // 8, 5 or 4 from a bit marker ("8bit", "8-bit", ... in any case, tested in that order);
    // without one, 8 for the large model and 4 for the small one.
    static int detectBits(std::string_view modelID);

    // The audio encoder of the size.
    const Qwen3AudioEncoderConfig& audioConfig() const;

    // The text decoder of the size at `bits` when that is 5 or 8; any other width gives 4.
    TextDecoderConfig textConfig(int bits) const;
    TextDecoderConfig textConfig() const { return textConfig(4); }

    // A hub repository of the size: the 0.6B model in 4-bit form, the 1.7B model in 8-bit form.
    std::string_view defaultModelId() const;

    friend constexpr bool operator==(ASRModelSize, ASRModelSize) = default;

    Value value;
};

} // namespace vell

template <> struct std::hash<vell::ASRModelSize> {
    std::size_t operator()(vell::ASRModelSize size) const noexcept {
        return std::hash<int>()(static_cast<int>(size.value));
    }
};
