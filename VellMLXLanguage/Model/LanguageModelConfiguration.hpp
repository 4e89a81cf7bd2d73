#pragma once

// The decoded "config.json" of a local language-model folder: which decoder architecture the
// model uses and every size it needs. Read once at load; a plain value afterwards.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

enum class LanguageModelArchitecture {
    // Dense decoder with per-head key and query normalisation.
    qwen3,
    // Dense decoder without key and query normalisation, with scaled embeddings, residual
    // branches and logits.
    miniCPM,
    // The Liquid model: short-convolution blocks between grouped-query attention blocks.
    liquid,
};

struct LanguageModelConfiguration {
    LanguageModelArchitecture architecture = LanguageModelArchitecture::qwen3;
    std::string modelType;
    std::int64_t vocabSize = 0;
    std::int64_t hiddenSize = 0;
    std::int64_t numLayers = 0;
    std::int64_t numHeads = 0;
    std::int64_t numKVHeads = 0;
    std::int64_t headDim = 0;
    std::int64_t intermediateSize = 0;
    std::int64_t maxPositionEmbeddings = 0;
    float rmsNormEps = 1e-6f;
    float ropeTheta = 10000.0f;
    bool tieWordEmbeddings = false;
    // Affine quantisation of every linear layer and the token table.
    std::int64_t groupSize = 64;
    std::int64_t bits = 4;
    // MiniCPM's scaling: embeddings × scaleEmbedding; each residual branch × scaleDepth /
    // √layers; the final hidden state ÷ (hiddenSize / dimModelBase) before the output head.
    float scaleEmbedding = 1.0f;
    float scaleDepth = 1.0f;
    std::int64_t dimModelBase = 0;
    // The Liquid model: which layers attend (the others are short convolutions) and the
    // convolution's kernel length.
    std::vector<bool> attentionLayers;
    std::int64_t convolutionKernel = 3;
    // "eos_token_id", a single id or a list.
    std::set<std::int32_t> eosTokenIds;

    // Throws LanguageModelError naming the missing or misshapen key, or the unsupported
    // architecture ("model_type").
    static LanguageModelConfiguration fromJSON(const nlohmann::json& json);
    // Reads "config.json" of `folder`; a missing or unreadable file is a LanguageModelError.
    static LanguageModelConfiguration load(const std::filesystem::path& folder);
};

} // namespace vell
