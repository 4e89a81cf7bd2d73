#include "VellQwenRuntime/Config/Qwen3ASRConfig.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

bool operator==(const Qwen3ASRConfig& a, const Qwen3ASRConfig& b) {
    return a.audioEncoder == b.audioEncoder && a.textDecoder == b.textDecoder &&
           a.audioTokenIndex == b.audioTokenIndex && a.eosTokenId == b.eosTokenId &&
           a.padTokenId == b.padTokenId && a.classifyNum == b.classifyNum &&
           equalValues(a.timestampSegmentTime, b.timestampSegmentTime);
}

const Qwen3ASRConfig& Qwen3ASRConfig::small() {
    static const Qwen3ASRConfig value(AudioEncoderConfig::small(), TextDecoderConfig::small());
    return value;
}

const Qwen3ASRConfig& Qwen3ASRConfig::large() {
    static const Qwen3ASRConfig value(AudioEncoderConfig::large(), TextDecoderConfig::large());
    return value;
}

void encode(JSONEncoder& e, const Qwen3ASRConfig& v) {
    e.makeObject();
    e.field("audioEncoder", v.audioEncoder);
    e.field("textDecoder", v.textDecoder);
    e.field("audioTokenIndex", v.audioTokenIndex);
    e.field("eosTokenId", v.eosTokenId);
    e.field("padTokenId", v.padTokenId);
    e.field("classifyNum", v.classifyNum);
    e.field("timestampSegmentTime", v.timestampSegmentTime);
}

void decode(const JSONDecoder& d, Qwen3ASRConfig& v) {
    Qwen3ASRConfig value(d.field<AudioEncoderConfig>("audioEncoder"),
                         d.field<TextDecoderConfig>("textDecoder"));
    d.field("audioTokenIndex", value.audioTokenIndex);
    d.field("eosTokenId", value.eosTokenId);
    d.field("padTokenId", value.padTokenId);
    d.field("classifyNum", value.classifyNum);
    d.field("timestampSegmentTime", value.timestampSegmentTime);
    v = std::move(value);
}

} // namespace vell
