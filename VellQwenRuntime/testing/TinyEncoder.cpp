#include "VellQwenRuntime/testing/TinyEncoder.hpp"

#include "VellTensor/Ops/Ops.hpp"

#include <random>

namespace vell::testing {

namespace t = vell::tensor;

Qwen3AudioEncoderConfig tinyEncoderConfig(std::int64_t outputDim) {
    Qwen3AudioEncoderConfig config;
    config.dModel = 8;
    config.encoderAttentionHeads = 2;
    config.encoderFFNDim = 12;
    config.encoderLayers = 2;
    config.outputDim = outputDim;
    config.downsampleHiddenSize = 2;
    config.convOutInputDim = 2 * 16;
    return config;
}

std::vector<std::pair<std::string, t::Shape>> checkpointLayout(const Qwen3AudioEncoderConfig& c) {
    const std::int64_t ch = c.downsampleHiddenSize;
    std::vector<std::pair<std::string, t::Shape>> layout = {
        {"conv2d1.weight", {ch, 3, 3, 1}},
        {"conv2d1.bias", {ch}},
        {"conv2d2.weight", {ch, 3, 3, ch}},
        {"conv2d2.bias", {ch}},
        {"conv2d3.weight", {ch, 3, 3, ch}},
        {"conv2d3.bias", {ch}},
        {"conv_out.weight", {c.dModel, c.convOutInputDim}},
        {"ln_post.weight", {c.dModel}},
        {"ln_post.bias", {c.dModel}},
        {"proj1.weight", {c.dModel, c.dModel}},
        {"proj1.bias", {c.dModel}},
        {"proj2.weight", {c.outputDim, c.dModel}},
        {"proj2.bias", {c.outputDim}},
    };
    for (std::int64_t i = 0; i < c.encoderLayers; ++i) {
        const std::string p = "layers." + std::to_string(i) + ".";
        for (const char* proj : {"q_proj", "k_proj", "v_proj", "out_proj"}) {
            layout.push_back({p + "self_attn." + proj + ".weight", {c.dModel, c.dModel}});
            layout.push_back({p + "self_attn." + proj + ".bias", {c.dModel}});
        }
        for (const char* norm : {"self_attn_layer_norm", "final_layer_norm"}) {
            layout.push_back({p + norm + ".weight", {c.dModel}});
            layout.push_back({p + norm + ".bias", {c.dModel}});
        }
        layout.push_back({p + "fc1.weight", {c.encoderFFNDim, c.dModel}});
        layout.push_back({p + "fc1.bias", {c.encoderFFNDim}});
        layout.push_back({p + "fc2.weight", {c.dModel, c.encoderFFNDim}});
        layout.push_back({p + "fc2.bias", {c.dModel}});
    }
    return layout;
}

std::unordered_map<std::string, t::array>
tinyEncoderCheckpoint(const Qwen3AudioEncoderConfig& config, std::uint32_t seed) {
    std::unordered_map<std::string, t::array> checkpoint;
    for (const auto& [name, shape] : checkpointLayout(config)) {
        std::mt19937 generator(++seed);
        std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
        std::vector<float> values(static_cast<std::size_t>(t::shape_size(shape)));
        for (float& value : values)
            value = distribution(generator);
        const bool normScale =
            name.find("norm.weight") != std::string::npos || name == "ln_post.weight";
        if (normScale) {
            for (float& value : values)
                value += 1.0f;
        }
        checkpoint.emplace("audio_tower." + name, t::array(values, shape));
    }
    return checkpoint;
}

} // namespace vell::testing
