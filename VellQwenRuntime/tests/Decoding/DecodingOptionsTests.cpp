#include "VellQwenRuntime/Decoding/ASRModelSize.hpp"
#include "VellQwenRuntime/Decoding/Qwen3DecodingOptions.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vell {
namespace {

template <class Change> Qwen3DecodingOptions changed(Change change) {
    Qwen3DecodingOptions options;
    change(options);
    return options;
}

TEST(Qwen3DecodingOptionsTest, LongInputRuleAndPlainOptions) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Qwen3DecodingOptions options;
        double seconds;
        std::int64_t ngram;
        bool plain;
    } cases[] = {
        {"defaults, short", {}, 10.0, 0, true},
        {"defaults, exactly at the threshold", {}, 15.0, 0, true},
        {"defaults, just past it", {}, 15.001, 3, false},
        {"engine values never apply the rule", changed([&](auto& o) {
             o.longInputThresholdSeconds = infinity;
             o.longInputNoRepeatNgramSize = 0;
         }),
         3600.0, 0, true},
        {"rule switched off by size 0", changed([](auto& o) { o.longInputNoRepeatNgramSize = 0; }),
         60.0, 0, true},
        {"rule switched off by a negative size",
         changed([](auto& o) { o.longInputNoRepeatNgramSize = -2; }), 60.0, 0, true},
        {"caller's ban wins", changed([](auto& o) { o.noRepeatNgramSize = 5; }), 60.0, 5, false},
        {"custom threshold and size", changed([](auto& o) {
             o.longInputThresholdSeconds = 2.0;
             o.longInputNoRepeatNgramSize = 4;
         }),
         2.5, 4, false},
        {"penalty is not plain", changed([](auto& o) { o.repetitionPenalty = 1.1f; }), 1.0, 0,
         false},
        {"temperature is not plain", changed([](auto& o) { o.temperature = 0.7f; }), 1.0, 0, false},
    };
    for (const auto& c : cases) {
        const Qwen3DecodingOptions applied = appliedToRecording(c.options, c.seconds);
        EXPECT_EQ(applied.noRepeatNgramSize, c.ngram) << c.name;
        EXPECT_EQ(isPlain(applied), c.plain) << c.name;
        Qwen3DecodingOptions rest = applied;
        rest.noRepeatNgramSize = c.options.noRepeatNgramSize;
        EXPECT_EQ(rest, c.options) << c.name << ": only the n-gram size may change";
    }
    const Qwen3DecodingOptions defaults;
    EXPECT_EQ(defaults.maxTokens, 448);
    EXPECT_EQ(defaults.language, std::nullopt);
    EXPECT_EQ(defaults.context, std::nullopt);
}

TEST(ASRModelSizeTest, DetectsSizeAndBitsFromTheIdentifier) {
    struct Case {
        std::string id;
        ASRModelSize size;
        int bits;
    } cases[] = {
        {"mlx-community/Qwen3-ASR-1.7B-8bit", ASRModelSize::large, 8},
        {"mlx-community/Qwen3-ASR-0.6B-8bit", ASRModelSize::small, 8},
        {"someone-1.7B/Qwen3-ASR", ASRModelSize::large, 8},        // "1.7B" in the owner
        {"models/qwen-1.7b/asr-5BIT", ASRModelSize::large, 5},     // markers ignore case
        {"Qwen3-ASR-1.7 B", ASRModelSize::small, 4},               // a space before the unit
        {"Qwen3-ASR-1.7B", ASRModelSize::large, 8},                // no marker: large gives 8
        {"Qwen3-ASR-0.6B", ASRModelSize::small, 4},                // no marker: small gives 4
        {"Qwen3-ASR-0.6B-4bit-from-8bit", ASRModelSize::small, 8}, // 8 is tested first
        {"Qwen3-ASR-0.6B-5-bit", ASRModelSize::small, 5},
        {"Qwen3-ASR-1.7B-4-Bit", ASRModelSize::large, 4},
        {"", ASRModelSize::small, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ASRModelSize::detect(c.id), c.size) << c.id;
        EXPECT_EQ(ASRModelSize::detectBits(c.id), c.bits) << c.id;
    }
    for (const ASRModelSize size : {ASRModelSize::small, ASRModelSize::large}) {
        EXPECT_EQ(ASRModelSize::detect(size.defaultModelId()), size);
        EXPECT_EQ(ASRModelSize::detectBits(size.defaultModelId()),
                  size == ASRModelSize::large ? 8 : 4);
    }
}

TEST(ASRModelSizeTest, TextDecoderOfEachSizeAndBitWidth) {
    struct Case {
        ASRModelSize size;
        int bits;
        const TextDecoderConfig& expected;
    } cases[] = {
        {ASRModelSize::small, 8, TextDecoderConfig::small8bit()},
        {ASRModelSize::small, 5, TextDecoderConfig::small5bit()},
        {ASRModelSize::small, 4, TextDecoderConfig::small()},
        {ASRModelSize::small, 6, TextDecoderConfig::small()},
        {ASRModelSize::large, 8, TextDecoderConfig::large8bit()},
        {ASRModelSize::large, 3, TextDecoderConfig::large()},
        {ASRModelSize::large, 0, TextDecoderConfig::large()},
        {ASRModelSize::large, -8, TextDecoderConfig::large()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.size.textConfig(c.bits), c.expected) << c.bits;
    }
    EXPECT_EQ(ASRModelSize(ASRModelSize::large).textConfig(), TextDecoderConfig::large());
    const TextDecoderConfig large = ASRModelSize(ASRModelSize::large).textConfig(8);
    EXPECT_EQ(large.hiddenSize, 2048);
    EXPECT_EQ(large.intermediateSize, 6144);
    EXPECT_EQ(large.headDim, 128);
    EXPECT_EQ(large.vocabSize, 151936);
    EXPECT_TRUE(large.tieWordEmbeddings);
}

TEST(ASRModelSizeTest, AudioEncoderOfEachSizeFeedsItsDecoder) {
    struct Case {
        ASRModelSize size;
        std::int64_t dModel, heads, ffn, layers, outputDim;
    } cases[] = {
        {ASRModelSize::small, 896, 14, 3584, 18, 1024},
        {ASRModelSize::large, 1024, 16, 4096, 24, 2048},
    };
    for (const auto& c : cases) {
        const Qwen3AudioEncoderConfig& audio = c.size.audioConfig();
        EXPECT_EQ(audio.dModel, c.dModel);
        EXPECT_EQ(audio.encoderAttentionHeads, c.heads);
        EXPECT_EQ(audio.encoderFFNDim, c.ffn);
        EXPECT_EQ(audio.encoderLayers, c.layers);
        EXPECT_EQ(audio.outputDim, c.outputDim);
        EXPECT_EQ(audio.numMelBins, 128);
        EXPECT_EQ(audio.nWindow, 50);
        EXPECT_EQ(audio.nWindowInfer, 800);
        EXPECT_EQ(audio.downsampleHiddenSize, 480);
        EXPECT_EQ(audio.convOutInputDim, 7680);
        // The encoder's frames are spliced into the decoder's hidden states.
        EXPECT_EQ(audio.outputDim, c.size.textConfig(8).hiddenSize);
    }
}

} // namespace
} // namespace vell
