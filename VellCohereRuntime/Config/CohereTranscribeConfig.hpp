#pragma once

// The decoded "config.json" of a Cohere Transcribe model folder: the sizes of every part of the
// model, the audio limits of one window and the weights' quantisation. Decoding only reads the
// file's shape; the loader checks the values against the one model shape this program runs.
//
// Plain values; any thread.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

struct CohereTranscribeAudioEncoderConfig {
    std::int64_t dModel = 1280;
    std::int64_t ffExpansionFactor = 4;
    std::int64_t nHeads = 8;
    std::int64_t convKernelSize = 9;
    std::int64_t nLayers = 48;
    std::int64_t posEmbMaxLen = 5000;
    std::int64_t subsamplingConvChannels = 256;
    std::int64_t subsamplingFactor = 8;
    std::int64_t featIn = 128;
    friend bool operator==(const CohereTranscribeAudioEncoderConfig&,
                           const CohereTranscribeAudioEncoderConfig&) = default;
};

struct CohereTranscribeTextDecoderConfig {
    std::int64_t hiddenSize = 1024;
    std::int64_t innerSize = 4096;
    std::int64_t numAttentionHeads = 8;
    std::int64_t numLayers = 8;
    std::int64_t maxSequenceLength = 1024;
    friend bool operator==(const CohereTranscribeTextDecoderConfig&,
                           const CohereTranscribeTextDecoderConfig&) = default;
};

struct CohereMLXQuantization {
    std::int64_t bits = 5;
    std::int64_t groupSize = 64;
    std::optional<std::string> mode;
    friend bool operator==(const CohereMLXQuantization&, const CohereMLXQuantization&) = default;
};

struct CohereTranscribeConfig {
    std::string modelType = "cohere_asr";
    std::int64_t vocabSize = 16384;
    std::int64_t sampleRate = 16000;
    std::int64_t maxAudioClipS = 35;
    double overlapChunkSecond = 5.0;
    std::int64_t minEnergyWindowSamples = 1600;
    CohereTranscribeAudioEncoderConfig encoder;
    CohereTranscribeTextDecoderConfig decoder;
    std::optional<CohereMLXQuantization> quantization;

    // The production model's shape (every required value), 5-bit weights.
    static CohereTranscribeConfig production();
};

void encode(JSONEncoder& e, const CohereTranscribeAudioEncoderConfig& v);
void decode(const JSONDecoder& d, CohereTranscribeAudioEncoderConfig& v);
void encode(JSONEncoder& e, const CohereTranscribeTextDecoderConfig& v);
void decode(const JSONDecoder& d, CohereTranscribeTextDecoderConfig& v);
void encode(JSONEncoder& e, const CohereMLXQuantization& v);
void decode(const JSONDecoder& d, CohereMLXQuantization& v);
// Decode-only: "vocab_size" falls back to "head" → "num_classes"; the decoder sits under
// "transf_decoder" → "config_dict"; "quantization_config" is read only without "quantization".
void decode(const JSONDecoder& d, CohereTranscribeConfig& v);

} // namespace vell
