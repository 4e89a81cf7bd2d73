#include "VellQwenRuntime/Decoding/ASRModelSize.hpp"

#include "VellCore/Text/CaseMapping.hpp"

#include <string>

namespace vell {

ASRModelSize ASRModelSize::detect(std::string_view modelID) {
    const bool isLarge = modelID.find("1.7B") != std::string_view::npos ||
                         modelID.find("1.7b") != std::string_view::npos;
    return isLarge ? large : small;
}

int ASRModelSize::detectBits(std::string_view modelID) {
    const std::string lower = text::lowercased(modelID);
    const auto has = [&](std::string_view marker) {
        return lower.find(marker) != std::string::npos;
    };
    if (has("8bit") || has("8-bit"))
        return 8;
    if (has("5bit") || has("5-bit"))
        return 5;
    if (has("4bit") || has("4-bit"))
        return 4;
    return detect(modelID) == large ? 8 : 4;
}

const Qwen3AudioEncoderConfig& ASRModelSize::audioConfig() const {
    return value == large ? Qwen3AudioEncoderConfig::large() : Qwen3AudioEncoderConfig::small();
}

TextDecoderConfig ASRModelSize::textConfig(int bits) const {
    TextDecoderConfig config =
        value == large ? TextDecoderConfig::large() : TextDecoderConfig::small();
    config.bits = (bits == 5 || bits == 8) ? bits : 4;
    return config;
}

std::string_view ASRModelSize::defaultModelId() const {
    return value == large ? "mlx-community/Qwen3-ASR-1.7B-8bit"
                          : "mlx-community/Qwen3-ASR-0.6B-4bit";
}

} // namespace vell
