#pragma once

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellQwenRuntime/Config/AudioEncoderConfig.hpp"
#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"

#include <cstdint>
#include <utility>

namespace vell {

// The whole Qwen3 speech-recognition model: encoder and decoder descriptions, the special token
// ids and the two constants of timestamp prediction.
struct Qwen3ASRConfig {
    Qwen3ASRConfig(AudioEncoderConfig audioEncoder, TextDecoderConfig textDecoder)
        : audioEncoder(std::move(audioEncoder)), textDecoder(std::move(textDecoder)) {}

    AudioEncoderConfig audioEncoder;       // the audio encoder
    TextDecoderConfig textDecoder;         // the text decoder
    std::int64_t audioTokenIndex = 151646; // id reserved for an audio placeholder
    std::int64_t eosTokenId = 151645;      // id that ends a sequence
    std::int64_t padTokenId = 151643;      // padding id
    std::int64_t classifyNum = 5000;       // timestamp classes of the aligner's classification head
    float timestampSegmentTime = 0.08f;    // seconds per timestamp class

    static const Qwen3ASRConfig& small();
    static const Qwen3ASRConfig& large();

    friend bool operator==(const Qwen3ASRConfig& a, const Qwen3ASRConfig& b);

private:
    // Only reading the JSON form starts from an empty record; it fills every field or fails.
    friend class JSONDecoder;
    Qwen3ASRConfig() = default;
};

// JSON: "audioEncoder" and "textDecoder" are nested objects; every key is required.
void encode(JSONEncoder& encoder, const Qwen3ASRConfig& value);
void decode(const JSONDecoder& decoder, Qwen3ASRConfig& value);

} // namespace vell
