#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoderConfig.hpp"

namespace vell {

const Qwen3AudioEncoderConfig& Qwen3AudioEncoderConfig::small() {
    static const Qwen3AudioEncoderConfig preset{};
    return preset;
}

const Qwen3AudioEncoderConfig& Qwen3AudioEncoderConfig::large() {
    static const Qwen3AudioEncoderConfig preset{.dModel = 1024,
                                                .encoderAttentionHeads = 16,
                                                .encoderFFNDim = 4096,
                                                .encoderLayers = 24,
                                                .outputDim = 2048};
    return preset;
}

const Qwen3AudioEncoderConfig& Qwen3AudioEncoderConfig::forcedAligner() {
    static const Qwen3AudioEncoderConfig preset{.dModel = 1024,
                                                .encoderAttentionHeads = 16,
                                                .encoderFFNDim = 4096,
                                                .encoderLayers = 24,
                                                .outputDim = 1024};
    return preset;
}

const Qwen3AudioEncoderConfig& Qwen3AudioEncoderConfig::defaultConfig() {
    return small();
}

} // namespace vell
