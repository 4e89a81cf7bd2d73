#include "VellQwenRuntime/testing/TinyAligner.hpp"

#include "VellQwenRuntime/testing/TinyDecoder.hpp"
#include "VellQwenRuntime/testing/TinyEncoder.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vell::testing {

namespace t = tensor;

QwenForcedAligner::Configuration tinyAlignerConfiguration() {
    return {tinyEncoderConfig(64), tinyDecoderConfig(1), tinyAlignerClasses};
}

namespace {

void writeTokenizerFiles(const std::filesystem::path& folder) {
    std::string vocab = "{";
    for (char c = 'a'; c <= 'z'; ++c)
        vocab += "\"" + std::string(1, c) + "\":" + std::to_string(1000 + (c - 'a')) + ",";
    vocab += "\"'\":1026,\"he\":1027}";
    std::ofstream(folder / "vocab.json") << vocab;
    std::ofstream(folder / "merges.txt") << "#version: 0.2\nh e\n";
}

} // namespace

TinyAlignerFolder::TinyAlignerFolder(const t::array& head, bool quietLayers) {
    const QwenForcedAligner::Configuration c = tinyAlignerConfiguration();
    TensorMap checkpoint;
    for (const auto& [name, value] : tinyEncoderCheckpoint(c.audioEncoder)) {
        const bool convolution =
            name.rfind("audio_tower.conv2d", 0) == 0 && name.find(".weight") != std::string::npos;
        checkpoint.emplace("thinker." + name,
                           convolution ? t::contiguous(t::transpose(value, {0, 3, 1, 2})) : value);
    }
    for (const auto& [name, value] : tinyDecoderCheckpoint(c.textDecoder)) {
        const bool silenced = quietLayers &&
                              (name.find("o_proj.") != std::string::npos ||
                               name.find("down_proj.") != std::string::npos) &&
                              name.find(".weight") == std::string::npos;
        checkpoint.emplace("thinker." + name,
                           silenced ? t::zeros(value.shape(), value.dtype()) : value);
    }
    checkpoint.emplace("thinker.lm_head.weight", head);
    t::save_safetensors((folder / "model.safetensors").string(), checkpoint);
    writeTokenizerFiles(folder.path());
}

std::unique_ptr<QwenForcedAligner> TinyAlignerFolder::load() const {
    ::testing::internal::CaptureStdout();
    try {
        auto aligner = QwenForcedAligner::load(folder.path(), tinyAlignerConfiguration());
        (void)::testing::internal::GetCapturedStdout();
        return aligner;
    } catch (...) {
        (void)::testing::internal::GetCapturedStdout();
        throw;
    }
}

} // namespace vell::testing
