#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

namespace {

TextDecoderConfig preset(std::int64_t hiddenSize, std::int64_t intermediateSize,
                         std::int64_t bits) {
    TextDecoderConfig config;
    config.headDim = 128;
    config.hiddenSize = hiddenSize;
    config.intermediateSize = intermediateSize;
    config.bits = bits;
    return config;
}

} // namespace

bool operator==(const RopeScaling& a, const RopeScaling& b) {
    return equalValues(a.type, b.type) && equalValues(a.factor, b.factor) &&
           a.originalMaxPositionEmbeddings == b.originalMaxPositionEmbeddings;
}

bool operator==(const TextDecoderConfig& a, const TextDecoderConfig& b) {
    return a.vocabSize == b.vocabSize && a.hiddenSize == b.hiddenSize &&
           a.numLayers == b.numLayers && a.numHeads == b.numHeads && a.numKVHeads == b.numKVHeads &&
           a.headDim == b.headDim && a.intermediateSize == b.intermediateSize &&
           a.maxPositionEmbeddings == b.maxPositionEmbeddings &&
           equalValues(a.rmsNormEps, b.rmsNormEps) && equalValues(a.ropeTheta, b.ropeTheta) &&
           equalValues(a.ropeScaling, b.ropeScaling) &&
           a.tieWordEmbeddings == b.tieWordEmbeddings && a.groupSize == b.groupSize &&
           a.bits == b.bits;
}

const TextDecoderConfig& TextDecoderConfig::small() {
    static const TextDecoderConfig value = preset(1024, 3072, 4);
    return value;
}
const TextDecoderConfig& TextDecoderConfig::small5bit() {
    static const TextDecoderConfig value = preset(1024, 3072, 5);
    return value;
}
const TextDecoderConfig& TextDecoderConfig::small8bit() {
    static const TextDecoderConfig value = preset(1024, 3072, 8);
    return value;
}
const TextDecoderConfig& TextDecoderConfig::large() {
    static const TextDecoderConfig value = preset(2048, 6144, 4);
    return value;
}
const TextDecoderConfig& TextDecoderConfig::large5bit() {
    static const TextDecoderConfig value = preset(2048, 6144, 5);
    return value;
}
const TextDecoderConfig& TextDecoderConfig::large8bit() {
    static const TextDecoderConfig value = preset(2048, 6144, 8);
    return value;
}

void encode(JSONEncoder& e, const RopeScaling& v) {
    e.makeObject();
    e.field("type", v.type);
    e.field("factor", v.factor);
    e.field("original_max_position_embeddings", v.originalMaxPositionEmbeddings);
}

void decode(const JSONDecoder& d, RopeScaling& v) {
    RopeScaling value;
    d.field("type", value.type);
    d.field("factor", value.factor);
    d.field("original_max_position_embeddings", value.originalMaxPositionEmbeddings);
    v = std::move(value);
}

void encode(JSONEncoder& e, const TextDecoderConfig& v) {
    e.makeObject();
    e.field("vocabSize", v.vocabSize);
    e.field("hiddenSize", v.hiddenSize);
    e.field("numLayers", v.numLayers);
    e.field("numHeads", v.numHeads);
    e.field("numKVHeads", v.numKVHeads);
    e.field("headDim", v.headDim);
    e.field("intermediateSize", v.intermediateSize);
    e.field("maxPositionEmbeddings", v.maxPositionEmbeddings);
    e.field("rmsNormEps", v.rmsNormEps);
    e.field("ropeTheta", v.ropeTheta);
    e.field("ropeScaling", v.ropeScaling);
    e.field("tieWordEmbeddings", v.tieWordEmbeddings);
    e.field("groupSize", v.groupSize);
    e.field("bits", v.bits);
}

void decode(const JSONDecoder& d, TextDecoderConfig& v) {
    // Read into a fresh record so that a failure leaves `v` as it was.
    TextDecoderConfig value;
    d.field("vocabSize", value.vocabSize);
    d.field("hiddenSize", value.hiddenSize);
    d.field("numLayers", value.numLayers);
    d.field("numHeads", value.numHeads);
    d.field("numKVHeads", value.numKVHeads);
    d.field("headDim", value.headDim);
    d.field("intermediateSize", value.intermediateSize);
    d.field("maxPositionEmbeddings", value.maxPositionEmbeddings);
    d.field("rmsNormEps", value.rmsNormEps);
    d.field("ropeTheta", value.ropeTheta);
    d.field("ropeScaling", value.ropeScaling);
    d.field("tieWordEmbeddings", value.tieWordEmbeddings);
    d.field("groupSize", value.groupSize);
    d.field("bits", value.bits);
    v = std::move(value);
}

} // namespace vell
