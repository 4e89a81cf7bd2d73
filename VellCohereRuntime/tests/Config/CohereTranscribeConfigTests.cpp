#include "VellCohereRuntime/Config/CohereTranscribeConfig.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vell {
namespace {

nlohmann::json productionJSON() {
    return nlohmann::json::parse(R"({
      "model_type": "cohere_asr", "vocab_size": 16384, "sample_rate": 16000,
      "max_audio_clip_s": 35,
      "encoder": {"d_model": 1280, "ff_expansion_factor": 4, "n_heads": 8, "conv_kernel_size": 9,
                  "n_layers": 48, "pos_emb_max_len": 5000, "subsampling_conv_channels": 256,
                  "subsampling_factor": 8, "feat_in": 128, "extra": true},
      "transf_decoder": {"config_dict": {"hidden_size": 1024, "inner_size": 4096,
                         "num_attention_heads": 8, "num_layers": 8, "max_sequence_length": 1024},
                         "other": 1},
      "quantization": {"bits": 5, "group_size": 64}
    })");
}

CohereTranscribeConfig decoded(const nlohmann::json& json) {
    return decodeJSON<CohereTranscribeConfig>(json.dump());
}

TEST(CohereTranscribeConfig, DecodesTheProductionShapeWithDefaults) {
    const auto config = decoded(productionJSON());
    const auto production = CohereTranscribeConfig::production();
    EXPECT_EQ(config.encoder, production.encoder);
    EXPECT_EQ(config.decoder, production.decoder);
    EXPECT_EQ(config.vocabSize, 16384);
    EXPECT_EQ(config.overlapChunkSecond, 5.0);
    EXPECT_EQ(config.minEnergyWindowSamples, 1600);
    EXPECT_EQ(config.quantization, (CohereMLXQuantization{5, 64, std::nullopt}));
}

TEST(CohereTranscribeConfig, VocabularyAndQuantisationFallbacks) {
    auto json = productionJSON();
    json["head"] = {{"num_classes", 5}};
    EXPECT_EQ(decoded(json).vocabSize, 16384);
    json.erase("vocab_size");
    EXPECT_EQ(decoded(json).vocabSize, 5);
    json["quantization"] = nullptr;
    json["quantization_config"] = {{"bits", 8}, {"group_size", 64}, {"mode", "affine"}};
    EXPECT_EQ(decoded(json).quantization, (CohereMLXQuantization{8, 64, "affine"}));
    json.erase("quantization_config");
    EXPECT_EQ(decoded(json).quantization, std::nullopt);
}

TEST(CohereTranscribeConfig, MissingOrMistypedRequiredKeysFailToDecode) {
    const auto without = [](const char* key) {
        auto json = productionJSON();
        json.erase(key);
        return json;
    };
    auto noHead = without("vocab_size");
    auto brokenQuantization = productionJSON();
    brokenQuantization["quantization"] = {{"bits", 5}};
    brokenQuantization["quantization_config"] = {{"bits", 8}, {"group_size", 64}};
    auto stringRate = productionJSON();
    stringRate["sample_rate"] = "16000";
    auto nullEncoderKey = productionJSON();
    nullEncoderKey["encoder"]["n_heads"] = nullptr;
    for (const auto& json : {without("model_type"), without("encoder"), without("transf_decoder"),
                             noHead, brokenQuantization, stringRate, nullEncoderKey}) {
        EXPECT_THROW(decoded(json), DecodingError) << json.dump();
    }
}

TEST(CohereTranscribeConfig, QuantisationEncodesWithoutAnAbsentMode) {
    const CohereMLXQuantization value{5, 64, std::nullopt};
    const auto text = encodeJSON(value);
    EXPECT_EQ(text.find("mode"), std::string::npos);
    EXPECT_EQ(decodeJSON<CohereMLXQuantization>(text), value);
    const CohereTranscribeTextDecoderConfig decoder;
    EXPECT_EQ(decodeJSON<CohereTranscribeTextDecoderConfig>(encodeJSON(decoder)), decoder);
}

} // namespace
} // namespace vell
