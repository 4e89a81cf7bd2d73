#include "VellQwenRuntime/Config/Qwen3ASRConfig.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vell {
namespace {

struct TextPresetCase {
    const char* name;
    const TextDecoderConfig& (*preset)();
    std::int64_t hiddenSize;
    std::int64_t intermediateSize;
    std::int64_t bits;
};

TEST(TextDecoderConfigTests, PresetsDifferFromTheDefaultOnlyWhereTheirTableSays) {
    const TextPresetCase cases[] = {
        {"small", &TextDecoderConfig::small, 1024, 3072, 4},
        {"small5bit", &TextDecoderConfig::small5bit, 1024, 3072, 5},
        {"small8bit", &TextDecoderConfig::small8bit, 1024, 3072, 8},
        {"large", &TextDecoderConfig::large, 2048, 6144, 4},
        {"large5bit", &TextDecoderConfig::large5bit, 2048, 6144, 5},
        {"large8bit", &TextDecoderConfig::large8bit, 2048, 6144, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every preset is the default record with head width 128 and its own widths and bits.
        TextDecoderConfig expected;
        expected.headDim = 128;
        expected.hiddenSize = c.hiddenSize;
        expected.intermediateSize = c.intermediateSize;
        expected.bits = c.bits;
        EXPECT_EQ(c.preset(), expected);
        EXPECT_FALSE(c.preset().ropeScaling.has_value());
        EXPECT_TRUE(c.preset().tieWordEmbeddings);
    }
    // The default record and the small preset differ in the head width alone.
    TextDecoderConfig defaults;
    EXPECT_EQ(defaults.headDim, 64);
    EXPECT_NE(defaults, TextDecoderConfig::small());
    defaults.headDim = 128;
    EXPECT_EQ(defaults, TextDecoderConfig::small());
    EXPECT_EQ(defaults.vocabSize, 151936);
    EXPECT_EQ(defaults.rmsNormEps, 1e-6f);
    EXPECT_EQ(defaults.ropeTheta, 1000000.0f);
    EXPECT_EQ(defaults.groupSize, 64);
}

TEST(ModelConfigurationTests, EncoderAndWholeModelPresets) {
    AudioEncoderConfig small;
    small.hiddenDim = 768;
    small.numLayers = 12;
    small.numHeads = 12;
    small.ffnDim = 3072;
    EXPECT_EQ(AudioEncoderConfig::small(), small);
    AudioEncoderConfig large;
    large.numLayers = 24;
    EXPECT_EQ(AudioEncoderConfig::large(), large);
    EXPECT_EQ(large.projectorHiddenAct, "silu");

    const Qwen3ASRConfig& model = Qwen3ASRConfig::large();
    EXPECT_EQ(model.audioEncoder, AudioEncoderConfig::large());
    EXPECT_EQ(model.textDecoder, TextDecoderConfig::large());
    EXPECT_EQ(model.audioTokenIndex, 151646);
    EXPECT_EQ(model.eosTokenId, 151645);
    EXPECT_EQ(model.padTokenId, 151643);
    EXPECT_EQ(model.classifyNum, 5000);
    EXPECT_EQ(model.timestampSegmentTime, 0.08f);
    EXPECT_EQ(Qwen3ASRConfig::small().textDecoder, TextDecoderConfig::small());
    EXPECT_EQ(Qwen3ASRConfig::small().audioEncoder, AudioEncoderConfig::small());
}

TEST(ModelConfigurationTests, WritingAndReadingBackKeepsEveryValue) {
    TextDecoderConfig scaled = TextDecoderConfig::large8bit();
    scaled.ropeScaling = decodeJSON<RopeScaling>(
        R"({"type":"yarn","factor":4,"original_max_position_embeddings":32768})");
    scaled.rmsNormEps = 1e-5f;
    for (const TextDecoderConfig& config :
         {TextDecoderConfig::small(), TextDecoderConfig(), scaled}) {
        EXPECT_EQ(decodeJSON<TextDecoderConfig>(encodeJSON(config)), config);
    }
    Qwen3ASRConfig model(AudioEncoderConfig::small(), scaled);
    model.classifyNum = 7;
    model.timestampSegmentTime = 0.04f;
    EXPECT_EQ(decodeJSON<Qwen3ASRConfig>(encodeJSON(model)), model);
    EXPECT_EQ(decodeJSON<AudioEncoderConfig>(encodeJSON(AudioEncoderConfig::large())),
              AudioEncoderConfig::large());

    // Keys as the fields are named; an absent rotary scaling is left out, not written as null.
    const auto written = nlohmann::json::parse(encodeJSON(TextDecoderConfig::small()));
    std::vector<std::string> keys;
    for (const auto& item : written.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"bits", "groupSize", "headDim", "hiddenSize",
                                              "intermediateSize", "maxPositionEmbeddings",
                                              "numHeads", "numKVHeads", "numLayers", "rmsNormEps",
                                              "ropeTheta", "tieWordEmbeddings", "vocabSize"}));
    const auto scaling = nlohmann::json::parse(encodeJSON(*scaled.ropeScaling));
    EXPECT_EQ(scaling,
              nlohmann::json::parse(
                  R"({"type":"yarn","factor":4.0,"original_max_position_embeddings":32768})"));
    const auto onlyType =
        nlohmann::json::parse(encodeJSON(decodeJSON<RopeScaling>(R"({"type":"linear"})")));
    EXPECT_EQ(onlyType, nlohmann::json::parse(R"({"type":"linear"})"));
}

// The small preset's JSON with one key changed (null removes it).
std::string textConfigWith(const std::string& key, const nlohmann::json& value) {
    auto json = nlohmann::json::parse(encodeJSON(TextDecoderConfig::small()));
    if (value.is_null()) {
        json.erase(key);
    } else {
        json[key] = value;
    }
    return json.dump();
}

TEST(ModelConfigurationTests, ReadingOptionalEntries) {
    auto withNullScaling = nlohmann::json::parse(encodeJSON(TextDecoderConfig::small()));
    withNullScaling["ropeScaling"] = nullptr;
    const auto nullScaling = decodeJSON<TextDecoderConfig>(withNullScaling.dump());
    EXPECT_FALSE(nullScaling.ropeScaling.has_value());
    EXPECT_EQ(nullScaling, TextDecoderConfig::small());

    struct ScalingCase {
        const char* json;
        std::optional<float> factor;
        std::optional<std::int64_t> original;
    };
    const ScalingCase cases[] = {
        {R"({"type":"linear"})", std::nullopt, std::nullopt},
        {R"({"type":"linear","factor":null,"original_max_position_embeddings":null})", std::nullopt,
         std::nullopt},
        {R"({"type":"yarn","factor":2.5,"original_max_position_embeddings":4096})", 2.5f, 4096},
        // The camel-case spelling is an unknown key and is ignored.
        {R"({"type":"yarn","factor":2,"originalMaxPositionEmbeddings":4096})", 2.0f, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto scaling = decodeJSON<RopeScaling>(c.json);
        EXPECT_EQ(scaling.factor, c.factor);
        EXPECT_EQ(scaling.originalMaxPositionEmbeddings, c.original);
    }
    const auto nested = decodeJSON<TextDecoderConfig>(
        textConfigWith("ropeScaling", nlohmann::json::parse(R"({"type":"dynamic","factor":8})")));
    ASSERT_TRUE(nested.ropeScaling.has_value());
    EXPECT_EQ(nested.ropeScaling->type, "dynamic");
    EXPECT_EQ(nested.ropeScaling->factor, 8.0f);
}

TEST(ModelConfigurationTests, ReadingFailsWholeOnAMissingOrMistypedKey) {
    auto modelWithout = [](const std::string& key) {
        auto json = nlohmann::json::parse(encodeJSON(Qwen3ASRConfig::small()));
        json["textDecoder"].erase(key);
        return json.dump();
    };
    auto modelWith = [](const std::string& object, const std::string& key,
                        const nlohmann::json& value) {
        auto json = nlohmann::json::parse(encodeJSON(Qwen3ASRConfig::small()));
        if (object.empty()) {
            json[key] = value;
        } else {
            json[object][key] = value;
        }
        return json.dump();
    };
    struct FailureCase {
        const char* name;
        std::function<void()> read;
        DecodingError::Kind kind;
        std::string path;
    };
    const FailureCase cases[] = {
        // A default exists for bits, but a missing key is never filled from it.
        {"bits missing", [] { decodeJSON<TextDecoderConfig>(textConfigWith("bits", nullptr)); },
         DecodingError::Kind::keyNotFound, "bits"},
        {"group size missing inside the decoder",
         [&] { decodeJSON<Qwen3ASRConfig>(modelWithout("groupSize")); },
         DecodingError::Kind::keyNotFound, "textDecoder.groupSize"},
        {"tie flag as a number",
         [&] { decodeJSON<Qwen3ASRConfig>(modelWith("textDecoder", "tieWordEmbeddings", 1)); },
         DecodingError::Kind::typeMismatch, "textDecoder.tieWordEmbeddings"},
        {"layer count as text",
         [] { decodeJSON<TextDecoderConfig>(textConfigWith("numLayers", "28")); },
         DecodingError::Kind::typeMismatch, "numLayers"},
        {"activation as a number",
         [&] { decodeJSON<Qwen3ASRConfig>(modelWith("audioEncoder", "projectorHiddenAct", 3)); },
         DecodingError::Kind::typeMismatch, "audioEncoder.projectorHiddenAct"},
        {"time step missing",
         [] {
             auto json = nlohmann::json::parse(encodeJSON(Qwen3ASRConfig::small()));
             json.erase("timestampSegmentTime");
             decodeJSON<Qwen3ASRConfig>(json.dump());
         },
         DecodingError::Kind::keyNotFound, "timestampSegmentTime"},
        {"scaling without its type",
         [] {
             decodeJSON<TextDecoderConfig>(
                 textConfigWith("ropeScaling", nlohmann::json::parse(R"({"factor":2})")));
         },
         DecodingError::Kind::keyNotFound, "ropeScaling.type"},
        {"eps as text", [] { decodeJSON<TextDecoderConfig>(textConfigWith("rmsNormEps", "1e-6")); },
         DecodingError::Kind::typeMismatch, "rmsNormEps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            ADD_FAILURE() << "read succeeded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(describeCodingPath(error.codingPath()), c.path);
        }
    }
}

} // namespace
} // namespace vell
