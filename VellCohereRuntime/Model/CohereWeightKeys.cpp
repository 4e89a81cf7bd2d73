#include "VellCohereRuntime/Model/CohereWeightKeys.hpp"

#include "VellTensor/Ops/Ops.hpp"

#include <map>
#include <string_view>
#include <utility>

namespace vell {

namespace ts = vell::tensor;

namespace {

constexpr std::pair<std::string_view, std::string_view> prefixAliases[] = {
    {"encoder.pre_encode.", "encoder.subsampling."},
    {"encoder_decoder_proj.", "bridge_proj."},
    {"log_softmax.mlp.layer0.", "lm_head."},
    {"transf_decoder.embedding.", "decoder.embedding."},
    {"transf_decoder._embedding.", "decoder.embedding."},
    {"transf_decoder.decoder.", "decoder.core."},
    {"transf_decoder._decoder.", "decoder.core."},
};

constexpr std::pair<std::string_view, std::string_view> fixedReplacements[] = {
    {"self_attn.linear_out.", "self_attn.out_proj."},
    {"self_attn.linear_pos.", "self_attn.pos_proj."},
    {"first_sub_layer.out_projection.", "first_sub_layer.out_proj."},
    {"second_sub_layer.out_projection.", "second_sub_layer.out_proj."},
};

constexpr std::pair<std::string_view, std::string_view> qkvMarkers[] = {
    {".linear_q.", "q"},  {".linear_k.", "k"}, {".linear_v.", "v"},
    {".query_net.", "q"}, {".key_net.", "k"},  {".value_net.", "v"},
};

constexpr std::string_view partSuffixes[] = {"weight", "bias", "scales", "biases"};

constexpr std::pair<std::string_view, std::string_view> subsamplingAliases[] = {
    {"encoder.subsampling.conv.0.", "encoder.subsampling.conv0."},
    {"encoder.subsampling.conv.2.", "encoder.subsampling.conv2."},
    {"encoder.subsampling.conv.3.", "encoder.subsampling.conv3."},
    {"encoder.subsampling.conv.5.", "encoder.subsampling.conv5."},
    {"encoder.subsampling.conv.6.", "encoder.subsampling.conv6."},
};

const std::map<std::string, std::pair<std::int64_t, std::int64_t>> expectedKernels = {
    {"encoder.subsampling.conv0.weight", {3, 3}}, {"encoder.subsampling.conv2.weight", {3, 3}},
    {"encoder.subsampling.conv3.weight", {1, 1}}, {"encoder.subsampling.conv5.weight", {3, 3}},
    {"encoder.subsampling.conv6.weight", {1, 1}},
};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

ts::array channelsLast(const std::string& name, const ts::array& tensor) {
    if (!endsWith(name, ".weight")) {
        return tensor;
    }
    if (tensor.ndim() == 4) {
        const auto kernel = expectedKernels.find(name);
        if (kernel == expectedKernels.end()) {
            return tensor;
        }
        const auto [h, w] = kernel->second;
        if (tensor.shape(1) == h && tensor.shape(2) == w) {
            return tensor;
        }
        if (tensor.shape(2) == h && tensor.shape(3) == w) {
            return ts::contiguous(ts::transpose(tensor, {0, 2, 3, 1}));
        }
        return tensor;
    }
    if (tensor.ndim() == 3 && name.find(".conv.") != std::string::npos) {
        const bool depthwise = name.find("depthwise_conv") != std::string::npos;
        const bool channelFirst = depthwise ? tensor.shape(1) == 1 && tensor.shape(2) >= 2
                                            : tensor.shape(2) == 1 && tensor.shape(1) >= 2;
        return channelFirst ? ts::contiguous(ts::transpose(tensor, {0, 2, 1})) : tensor;
    }
    return tensor;
}

} // namespace

std::optional<std::tuple<std::string, std::string, std::string>> qkvPart(const std::string& name) {
    for (const auto& [marker, part] : qkvMarkers) {
        const auto at = name.find(marker);
        if (at == std::string::npos) {
            continue;
        }
        const std::string suffix = name.substr(at + marker.size());
        for (const auto accepted : partSuffixes) {
            if (suffix == accepted) {
                return std::tuple{name.substr(0, at), std::string(part), suffix};
            }
        }
    }
    return std::nullopt;
}

std::string mapCohereWeightName(const std::string& name) {
    std::string mapped = name;
    for (const auto& [source, target] : prefixAliases) {
        if (startsWith(mapped, source)) {
            replaceAll(mapped, source, target);
            break;
        }
    }
    for (const auto& [text, replacement] : fixedReplacements) {
        replaceAll(mapped, text, replacement);
    }
    return mapped;
}

ts::nn::WeightMap normalizeCohereWeightKeys(const ts::nn::WeightMap& weights) {
    ts::nn::WeightMap out;
    std::map<std::string, std::map<std::string, ts::array>> groups;
    for (const auto& [name, tensor] : weights) {
        if (endsWith(name, ".num_batches_tracked") || startsWith(name, "preprocessor.")) {
            continue;
        }
        if (const auto part = qkvPart(name)) {
            const auto& [prefix, which, suffix] = *part;
            groups[mapCohereWeightName(prefix) + ".qkv_proj." + suffix][which] = tensor;
            continue;
        }
        std::string mapped = mapCohereWeightName(name);
        for (const auto& [source, target] : subsamplingAliases) {
            if (startsWith(mapped, source)) {
                replaceAll(mapped, source, target);
                break;
            }
        }
        if (startsWith(mapped, "decoder.embedding.position_embedding")) {
            continue;
        }
        out.insert_or_assign(mapped, channelsLast(mapped, tensor));
    }
    for (const auto& [fused, parts] : groups) {
        if (parts.contains("q") && parts.contains("k") && parts.contains("v")) {
            out.insert_or_assign(fused,
                                 ts::concatenate({parts.at("q"), parts.at("k"), parts.at("v")}, 0));
        }
    }
    return out;
}

} // namespace vell
