#include "VellCohereRuntime/Config/CohereTranscribeConfig.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

CohereTranscribeConfig CohereTranscribeConfig::production() {
    CohereTranscribeConfig config;
    config.quantization = CohereMLXQuantization{};
    return config;
}

void encode(JSONEncoder& e, const CohereTranscribeAudioEncoderConfig& v) {
    e.makeObject();
    e.field("d_model", v.dModel);
    e.field("ff_expansion_factor", v.ffExpansionFactor);
    e.field("n_heads", v.nHeads);
    e.field("conv_kernel_size", v.convKernelSize);
    e.field("n_layers", v.nLayers);
    e.field("pos_emb_max_len", v.posEmbMaxLen);
    e.field("subsampling_conv_channels", v.subsamplingConvChannels);
    e.field("subsampling_factor", v.subsamplingFactor);
    e.field("feat_in", v.featIn);
}

void decode(const JSONDecoder& d, CohereTranscribeAudioEncoderConfig& v) {
    CohereTranscribeAudioEncoderConfig value;
    d.field("d_model", value.dModel);
    d.field("ff_expansion_factor", value.ffExpansionFactor);
    d.field("n_heads", value.nHeads);
    d.field("conv_kernel_size", value.convKernelSize);
    d.field("n_layers", value.nLayers);
    d.field("pos_emb_max_len", value.posEmbMaxLen);
    d.field("subsampling_conv_channels", value.subsamplingConvChannels);
    d.field("subsampling_factor", value.subsamplingFactor);
    d.field("feat_in", value.featIn);
    v = value;
}

void encode(JSONEncoder& e, const CohereTranscribeTextDecoderConfig& v) {
    e.makeObject();
    e.field("hidden_size", v.hiddenSize);
    e.field("inner_size", v.innerSize);
    e.field("num_attention_heads", v.numAttentionHeads);
    e.field("num_layers", v.numLayers);
    e.field("max_sequence_length", v.maxSequenceLength);
}

void decode(const JSONDecoder& d, CohereTranscribeTextDecoderConfig& v) {
    CohereTranscribeTextDecoderConfig value;
    d.field("hidden_size", value.hiddenSize);
    d.field("inner_size", value.innerSize);
    d.field("num_attention_heads", value.numAttentionHeads);
    d.field("num_layers", value.numLayers);
    d.field("max_sequence_length", value.maxSequenceLength);
    v = value;
}

void encode(JSONEncoder& e, const CohereMLXQuantization& v) {
    e.makeObject();
    e.field("bits", v.bits);
    e.field("group_size", v.groupSize);
    e.field("mode", v.mode);
}

void decode(const JSONDecoder& d, CohereMLXQuantization& v) {
    CohereMLXQuantization value;
    d.field("bits", value.bits);
    d.field("group_size", value.groupSize);
    d.field("mode", value.mode);
    v = std::move(value);
}

void decode(const JSONDecoder& d, CohereTranscribeConfig& v) {
    CohereTranscribeConfig value;
    d.field("model_type", value.modelType);
    std::optional<std::int64_t> vocabSize;
    d.field("vocab_size", vocabSize);
    if (vocabSize) {
        value.vocabSize = *vocabSize;
    } else {
        d.child("head").field("num_classes", value.vocabSize);
    }
    d.field("sample_rate", value.sampleRate);
    d.field("max_audio_clip_s", value.maxAudioClipS);
    d.fieldOr("overlap_chunk_second", value.overlapChunkSecond, 5.0);
    d.fieldOr("min_energy_window_samples", value.minEnergyWindowSamples, std::int64_t{1600});
    d.field("encoder", value.encoder);
    d.child("transf_decoder").field("config_dict", value.decoder);
    d.field("quantization", value.quantization);
    if (!value.quantization) {
        d.field("quantization_config", value.quantization);
    }
    v = std::move(value);
}

} // namespace vell
