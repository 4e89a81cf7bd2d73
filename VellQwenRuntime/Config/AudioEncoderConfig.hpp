#pragma once

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>
#include <string>

namespace vell {

// A description of a Qwen3 audio encoder, kept as a complete record with presets and a JSON
// form. The encoder that runs takes its own configuration; no step of recognition reads this.
struct AudioEncoderConfig {
    std::int64_t inputDim = 128;             // width of the input feature frames
    std::int64_t hiddenDim = 1024;           // width of the encoder
    std::int64_t numLayers = 18;             // encoder layers
    std::int64_t numHeads = 16;              // attention heads
    std::int64_t kernelSize = 3;             // convolution kernel width
    std::int64_t headDim = 64;               // width of one head
    std::int64_t ffnDim = 4096;              // inner width of the feed-forward block
    std::int64_t maxSourcePositions = 1500;  // largest encoder position
    float layerNormEps = 1e-5f;              // layer-normalisation epsilon
    float attentionDropout = 0;              // attention dropout rate
    float dropoutRate = 0;                   // dropout rate
    float layerdrop = 0;                     // layer-drop rate
    std::int64_t numMelBins = 128;           // mel bins of the input
    std::string projectorHiddenAct = "silu"; // name of the projector's activation

    static const AudioEncoderConfig& small();
    static const AudioEncoderConfig& large();

    friend bool operator==(const AudioEncoderConfig& a, const AudioEncoderConfig& b);
};

// JSON: keys are the field names; every key is required.
void encode(JSONEncoder& encoder, const AudioEncoderConfig& value);
void decode(const JSONDecoder& decoder, AudioEncoderConfig& value);

} // namespace vell
