#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"

#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

namespace vell::WeightLoader {

using CommonWeightLoader::TensorDictionary;
using tensor::array;
namespace nn = tensor::nn;
namespace cwl = CommonWeightLoader;

namespace {

// All files of the folder merged in list order (a later file wins), restricted to `prefix`
// with the full keys kept; `count` gets every tensor under the prefix of every file.
TensorDictionary readPrefixed(const std::vector<std::filesystem::path>& files,
                              const std::string& prefix, std::size_t& count) {
    TensorDictionary merged;
    for (const auto& file : files) {
        for (auto& [key, value] : cwl::loadSafetensors(file)) {
            if (key.compare(0, prefix.size(), prefix) != 0)
                continue;
            ++count;
            merged.insert_or_assign(key, std::move(value));
        }
    }
    return merged;
}

std::string describeKeys(std::vector<std::string> keys) {
    std::sort(keys.begin(), keys.end());
    std::string text;
    const std::size_t shown = std::min<std::size_t>(keys.size(), 4);
    for (std::size_t i = 0; i < shown; ++i)
        text += (i ? ", " : "") + keys[i];
    if (keys.size() > shown)
        text += " and " + std::to_string(keys.size() - shown) + " more";
    return text;
}

// Packed words must stay uint32; floating parameters may be stored in any floating type.
void checkElementType(const std::string& key, const array& placeholder, const array& found) {
    const bool floating = tensor::is_floating_point(placeholder.dtype());
    if (floating ? tensor::is_floating_point(found.dtype()) : found.dtype() == placeholder.dtype())
        return;
    const std::string wanted =
        floating ? "a floating-point type" : std::string(tensor::name_of(placeholder.dtype()));
    throw WeightLoadingError::incompatibleWeights(key + ": expected " + wanted + ", got " +
                                                  std::string(tensor::name_of(found.dtype())));
}

// The event log, not the standard streams: a helper process's output carries its protocol.
AppliedWeights recordApplied(const std::string& component, const AppliedWeights& applied) {
    DiagnosticsCenter::shared().record(
        "qwen_weights_applied", component + ": " + std::to_string(applied.layers) + " layers, " +
                                    std::to_string(applied.tensors) + " tensors from " +
                                    std::to_string(applied.files) + " files");
    return applied;
}

std::string layerPrefix(std::size_t index) {
    return "layers." + std::to_string(index);
}

// ---- audio encoder ------------------------------------------------------------------------

void withModule(nn::Module& root, const std::string& path, const auto& apply) {
    if (const nn::ModulePtr module = root.module(path))
        apply(*module, path);
}

void applyConv2dWeights(nn::Module& layer, const std::string& prefix,
                        const TensorDictionary& weights, bool transposePyTorch) {
    nn::WeightMap found;
    if (const auto w = weights.find(prefix + ".weight"); w != weights.end()) {
        found.emplace("weight",
                      transposePyTorch ? tensor::transpose(w->second, {0, 2, 3, 1}) : w->second);
    }
    if (const auto b = weights.find(prefix + ".bias");
        b != weights.end() && layer.parameter("bias")) {
        found.emplace("bias", b->second);
    }
    if (!found.empty())
        layer.update(found);
}

void applyEncoderLayerWeights(nn::Module& encoder, const std::string& prefix,
                              const TensorDictionary& weights) {
    for (const char* name :
         {".self_attn.q_proj", ".self_attn.k_proj", ".self_attn.v_proj", ".self_attn.out_proj"}) {
        withModule(encoder, prefix + name, [&](nn::Module& m, const std::string& p) {
            cwl::applyLinearWeights(m, p, weights);
        });
    }
    for (const char* name : {".self_attn_layer_norm", ".final_layer_norm"}) {
        withModule(encoder, prefix + name, [&](nn::Module& m, const std::string& p) {
            cwl::applyLayerNormWeights(m, p, weights);
        });
    }
    for (const char* name : {".fc1", ".fc2"}) {
        withModule(encoder, prefix + name, [&](nn::Module& m, const std::string& p) {
            cwl::applyLinearWeights(m, p, weights);
        });
    }
}

std::size_t layerCount(const nn::Module& module) {
    const nn::ModulePtr layers = module.module("layers");
    return layers ? layers->children().size() : 0;
}

void applyAudioEncoderComponents(nn::Module& encoder, const TensorDictionary& weights,
                                 bool transposeConv2dPyTorch) {
    for (const char* name : {"conv2d1", "conv2d2", "conv2d3"}) {
        withModule(encoder, name, [&](nn::Module& m, const std::string& p) {
            applyConv2dWeights(m, p, weights, transposeConv2dPyTorch);
        });
    }
    withModule(encoder, "conv_out", [&](nn::Module& m, const std::string& p) {
        cwl::applyLinearWeights(m, p, weights);
    });
    withModule(encoder, "ln_post", [&](nn::Module& m, const std::string& p) {
        cwl::applyLayerNormWeights(m, p, weights);
    });
    for (const char* name : {"proj1", "proj2"}) {
        withModule(encoder, name, [&](nn::Module& m, const std::string& p) {
            cwl::applyLinearWeights(m, p, weights);
        });
    }
    for (std::size_t i = 0; i < layerCount(encoder); ++i)
        applyEncoderLayerWeights(encoder, layerPrefix(i), weights);
}

// ---- text decoder -------------------------------------------------------------------------

void applyQuantizedDecoderLayerWeights(QuantizedTextDecoderLayer& layer, const std::string& prefix,
                                       const TensorDictionary& weights) {
    QuantizedTextAttention& attention = *layer.selfAttn;
    cwl::applyQuantizedLinearWeights(*attention.qProj, prefix + ".self_attn.q_proj", weights);
    cwl::applyQuantizedLinearWeights(*attention.kProj, prefix + ".self_attn.k_proj", weights);
    cwl::applyQuantizedLinearWeights(*attention.vProj, prefix + ".self_attn.v_proj", weights);
    cwl::applyQuantizedLinearWeights(*attention.oProj, prefix + ".self_attn.o_proj", weights);
    cwl::applyRMSNormWeights(*attention.qNorm, prefix + ".self_attn.q_norm", weights);
    cwl::applyRMSNormWeights(*attention.kNorm, prefix + ".self_attn.k_norm", weights);
    cwl::applyRMSNormWeights(*layer.inputLayerNorm, prefix + ".input_layernorm", weights);
    cwl::applyRMSNormWeights(*layer.postAttentionLayerNorm, prefix + ".post_attention_layernorm",
                             weights);
    cwl::applyQuantizedLinearWeights(*layer.mlp->gateProj, prefix + ".mlp.gate_proj", weights);
    cwl::applyQuantizedLinearWeights(*layer.mlp->upProj, prefix + ".mlp.up_proj", weights);
    cwl::applyQuantizedLinearWeights(*layer.mlp->downProj, prefix + ".mlp.down_proj", weights);
}

void applyQuantizedTextDecoderComponents(QuantizedTextModel& model,
                                         const TensorDictionary& weights) {
    cwl::applyQuantizedEmbeddingWeights(*model.embedTokens, "embed_tokens", weights);
    cwl::applyRMSNormWeights(*model.norm, "norm", weights);
    for (std::size_t i = 0; i < model.layers.size(); ++i) {
        applyQuantizedDecoderLayerWeights(*model.layers[i], layerPrefix(i), weights);
    }
}

// The packing of every quantized layer against the decoder's configuration (full keys).
void verifyQuantizedPacking(const QuantizedTextModel& model, const TensorDictionary& weights) {
    const TextDecoderConfig& c = model.config;
    cwl::validateQuantizedWeights("model.embed_tokens", weights, c.vocabSize, c.hiddenSize, c.bits,
                                  c.groupSize);
    for (std::size_t i = 0; i < model.layers.size(); ++i) {
        const std::string prefix = "model." + layerPrefix(i);
        const QuantizedTextDecoderLayer& layer = *model.layers[i];
        const std::pair<const char*, const nn::QuantizedLinear*> linears[] = {
            {".self_attn.q_proj", layer.selfAttn->qProj.get()},
            {".self_attn.k_proj", layer.selfAttn->kProj.get()},
            {".self_attn.v_proj", layer.selfAttn->vProj.get()},
            {".self_attn.o_proj", layer.selfAttn->oProj.get()},
            {".mlp.gate_proj", layer.mlp->gateProj.get()},
            {".mlp.up_proj", layer.mlp->upProj.get()},
            {".mlp.down_proj", layer.mlp->downProj.get()},
        };
        for (const auto& [name, linear] : linears) {
            const array& current = *linear->parameter("weight");
            cwl::validateQuantizedWeights(prefix + name, weights, current.shape(0),
                                          current.shape(1) * 32 / linear->bits(), linear->bits(),
                                          linear->group_size());
        }
    }
}

std::vector<std::int64_t> shapeList(const tensor::Shape& shape) {
    return {shape.begin(), shape.end()};
}

// Aligner checkpoints store 2-D convolutions [out, in, h, w]; they are compared (and applied)
// after the turn to [out, h, w, in].
tensor::Shape comparableShape(const std::string& key, const array& tensor) {
    const tensor::Shape& s = tensor.shape();
    const bool convolution = key.rfind("audio_tower.conv2d", 0) == 0 && key.size() >= 7 &&
                             key.compare(key.size() - 7, 7, ".weight") == 0;
    return convolution && s.size() == 4 ? tensor::Shape{s[0], s[2], s[3], s[1]} : s;
}

} // namespace

void verifyInventory(const std::map<std::string, array>& expected,
                     const TensorDictionary& weights) {
    std::vector<std::string> missing;
    for (const auto& [key, placeholder] : expected) {
        const auto it = weights.find(key);
        if (it == weights.end()) {
            missing.push_back(key);
            continue;
        }
        const array& found = it->second;
        if (found.shape() != placeholder.shape()) {
            throw WeightLoadingError::incompatibleWeights(
                key + ": expected " + tensor::shape_string(placeholder.shape()) + ", got " +
                tensor::shape_string(found.shape()));
        }
        checkElementType(key, placeholder, found);
    }
    if (!missing.empty())
        throw WeightLoadingError::missingRequiredWeight(describeKeys(std::move(missing)));
}

std::vector<std::filesystem::path> safetensorFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".safetensors")
            files.push_back(entry.path());
    }
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.filename().string() < b.filename().string();
    });
    if (files.empty())
        throw WeightLoadingError::noWeightsFound(folder);
    return files;
}

TensorDictionary stripPrefix(const TensorDictionary& weights, const std::string& prefix,
                             bool keepUnprefixed) {
    TensorDictionary result;
    for (const auto& [key, value] : weights) {
        if (key.compare(0, prefix.size(), prefix) == 0) {
            result.insert_or_assign(key.substr(prefix.size()), value);
        } else if (keepUnprefixed) {
            result.insert_or_assign(key, value);
        }
    }
    return result;
}

std::string checkpointKey(const std::string& parameterPath) {
    std::string key;
    for (const char ch : parameterPath) {
        if (std::isupper(static_cast<unsigned char>(ch))) {
            key += '_';
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        } else {
            key += ch;
        }
    }
    for (std::size_t at = key.find("_layer_norm"); at != std::string::npos;
         at = key.find("_layer_norm", at)) {
        key.replace(at, 11, "_layernorm");
    }
    return key;
}

AppliedWeights loadWeights(nn::Module& audioEncoder, const std::filesystem::path& from) {
    const auto files = safetensorFiles(from);
    std::size_t total = 0;
    const TensorDictionary weights = readPrefixed(files, "audio_tower.", total);

    std::map<std::string, array> expected;
    for (const auto& [path, placeholder] : audioEncoder.parameters())
        expected.emplace("audio_tower." + path, placeholder);
    verifyInventory(expected, weights);

    applyAudioEncoderComponents(audioEncoder, stripPrefix(weights, "audio_tower.", false), false);
    return recordApplied("audio encoder", {layerCount(audioEncoder), total, files.size()});
}

AppliedWeights loadTextDecoderWeights(QuantizedTextModel& textDecoder,
                                      const std::filesystem::path& from) {
    const auto files = safetensorFiles(from);
    std::size_t total = 0;
    const TensorDictionary weights = readPrefixed(files, "model.", total);

    verifyQuantizedPacking(textDecoder, weights);
    std::map<std::string, array> expected;
    for (const auto& [path, placeholder] : textDecoder.parameters()) {
        expected.emplace("model." + checkpointKey(path), placeholder);
    }
    verifyInventory(expected, weights);

    applyQuantizedTextDecoderComponents(textDecoder, stripPrefix(weights, "model.", false));
    textDecoder.joinProjections();
    return recordApplied("text decoder", {textDecoder.layers.size(), total, files.size()});
}

void loadAlignmentWeights(nn::Module& audioEncoder, QuantizedTextModel& textDecoder,
                          nn::Module& classifyHead, const std::filesystem::path& from) {
    std::map<std::string, array> inventory;
    for (const auto& [path, value] : audioEncoder.parameters())
        inventory.emplace("audio_tower." + path, value);
    for (const auto& [path, value] : textDecoder.parameters())
        inventory.emplace("model." + checkpointKey(path), value);
    for (const auto& [path, value] : classifyHead.parameters())
        inventory.emplace("lm_head." + path, value);

    const auto files = safetensorFiles(from);
    std::vector<TensorDictionary> maps;
    std::set<std::string> supplied;
    for (const auto& file : files) {
        TensorDictionary map = stripPrefix(cwl::loadSafetensors(file), "thinker.", true);
        for (const auto& [key, placeholder] : inventory) {
            const auto it = map.find(key);
            if (it == map.end())
                continue;
            const tensor::Shape found = comparableShape(key, it->second);
            if (found != placeholder.shape()) {
                throw QwenAlignmentError::weightMismatch(key, shapeList(placeholder.shape()),
                                                         shapeList(found));
            }
            checkElementType(key, placeholder, it->second);
            supplied.insert(key);
        }
        maps.push_back(std::move(map));
    }
    std::vector<std::string> missing;
    for (const auto& [key, placeholder] : inventory) {
        if (!supplied.count(key))
            missing.push_back(key);
    }
    if (!missing.empty()) {
        missing.resize(std::min<std::size_t>(missing.size(), 4)); // the inventory is sorted already
        throw QwenAlignmentError::missingWeightKeys(std::move(missing));
    }

    for (const TensorDictionary& map : maps) {
        const TensorDictionary encoderWeights = stripPrefix(map, "audio_tower.", false);
        if (!encoderWeights.empty())
            applyAudioEncoderComponents(audioEncoder, encoderWeights, true);
        const TensorDictionary decoderWeights = stripPrefix(map, "model.", false);
        if (!decoderWeights.empty())
            applyQuantizedTextDecoderComponents(textDecoder, decoderWeights);
        // Checked above against the head's own shape (5000 classes × 1024 for the shipped aligner).
        cwl::applyLinearWeights(classifyHead, "lm_head", map);
    }
}

} // namespace vell::WeightLoader
