#include "VellQwenRuntime/Config/AudioEncoderConfig.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

namespace {

AudioEncoderConfig preset(std::int64_t hiddenDim, std::int64_t numLayers, std::int64_t numHeads,
                          std::int64_t ffnDim) {
    AudioEncoderConfig config;
    config.hiddenDim = hiddenDim;
    config.numLayers = numLayers;
    config.numHeads = numHeads;
    config.ffnDim = ffnDim;
    return config;
}

} // namespace

bool operator==(const AudioEncoderConfig& a, const AudioEncoderConfig& b) {
    return a.inputDim == b.inputDim && a.hiddenDim == b.hiddenDim && a.numLayers == b.numLayers &&
           a.numHeads == b.numHeads && a.kernelSize == b.kernelSize && a.headDim == b.headDim &&
           a.ffnDim == b.ffnDim && a.maxSourcePositions == b.maxSourcePositions &&
           equalValues(a.layerNormEps, b.layerNormEps) &&
           equalValues(a.attentionDropout, b.attentionDropout) &&
           equalValues(a.dropoutRate, b.dropoutRate) && equalValues(a.layerdrop, b.layerdrop) &&
           a.numMelBins == b.numMelBins && equalValues(a.projectorHiddenAct, b.projectorHiddenAct);
}

const AudioEncoderConfig& AudioEncoderConfig::small() {
    static const AudioEncoderConfig value = preset(768, 12, 12, 3072);
    return value;
}

const AudioEncoderConfig& AudioEncoderConfig::large() {
    static const AudioEncoderConfig value = preset(1024, 24, 16, 4096);
    return value;
}

void encode(JSONEncoder& e, const AudioEncoderConfig& v) {
    e.makeObject();
    e.field("inputDim", v.inputDim);
    e.field("hiddenDim", v.hiddenDim);
    e.field("numLayers", v.numLayers);
    e.field("numHeads", v.numHeads);
    e.field("kernelSize", v.kernelSize);
    e.field("headDim", v.headDim);
    e.field("ffnDim", v.ffnDim);
    e.field("maxSourcePositions", v.maxSourcePositions);
    e.field("layerNormEps", v.layerNormEps);
    e.field("attentionDropout", v.attentionDropout);
    e.field("dropoutRate", v.dropoutRate);
    e.field("layerdrop", v.layerdrop);
    e.field("numMelBins", v.numMelBins);
    e.field("projectorHiddenAct", v.projectorHiddenAct);
}

void decode(const JSONDecoder& d, AudioEncoderConfig& v) {
    AudioEncoderConfig value;
    d.field("inputDim", value.inputDim);
    d.field("hiddenDim", value.hiddenDim);
    d.field("numLayers", value.numLayers);
    d.field("numHeads", value.numHeads);
    d.field("kernelSize", value.kernelSize);
    d.field("headDim", value.headDim);
    d.field("ffnDim", value.ffnDim);
    d.field("maxSourcePositions", value.maxSourcePositions);
    d.field("layerNormEps", value.layerNormEps);
    d.field("attentionDropout", value.attentionDropout);
    d.field("dropoutRate", value.dropoutRate);
    d.field("layerdrop", value.layerdrop);
    d.field("numMelBins", value.numMelBins);
    d.field("projectorHiddenAct", value.projectorHiddenAct);
    v = std::move(value);
}

} // namespace vell
