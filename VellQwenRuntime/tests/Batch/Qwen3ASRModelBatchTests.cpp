#include "VellQwenRuntime/Transcription/Qwen3ASRModel.hpp"

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRRecognitionError.hpp"
#include "VellQwenRuntime/testing/TinyModel.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vell {
namespace {

namespace t = vell::tensor;

using Batches = std::vector<std::vector<std::size_t>>;

TEST(Qwen3ASRBatch, RecordingsAreGroupedByLengthInOrderOfFirstOccurrence) {
    struct Case {
        std::vector<std::int64_t> lengths;
        std::int64_t largest;
        Batches expected;
    };
    const std::vector<Case> cases = {
        {{5, 7, 5, 5}, 2, {{0, 2}, {3}, {1}}},     {{5, 7, 5, 5}, 0, {{0}, {2}, {3}, {1}}},
        {{5, 7, 5, 5}, 1, {{0}, {2}, {3}, {1}}},   {{5, 7, 5, 5}, 4, {{0, 2, 3}, {1}}},
        {{9, 3, 9, 3, 9}, 3, {{0, 2, 4}, {1, 3}}}, {{}, 3, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Qwen3ASRModel::makeSeqLenBatches(c.lengths, c.largest), c.expected);
}

class BatchSwitch {
public:
    explicit BatchSwitch(const char* value) {
        if (const char* old = std::getenv(name))
            previous_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~BatchSwitch() {
        if (previous_) {
            ::setenv(name, previous_->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    static constexpr const char* name = "QWEN3_ASR_EXPERIMENTAL_BATCH_DECODE";
    std::optional<std::string> previous_;
};

TEST(Qwen3ASRBatch, TheSwitchIsOnOnlyForTheValueOne) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {nullptr, false}, {"1", true}, {"0", false}, {"true", false}, {"", false}, {"11", false}};
    for (const auto& [value, on] : cases) {
        const BatchSwitch setting(value);
        EXPECT_EQ(Qwen3ASRModel::isExperimentalBatchedDecodeEnabled(), on)
            << (value ? value : "(unset)");
    }
}

class TinyBatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testing::TemporaryFolder();
        testing::writeTinyModelFolder(folder_->path(), testing::randomDecoderCheckpoint());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        model_ = Qwen3ASRModel::load(testing::tinyModelEncoderConfig(),
                                     testing::tinyModelDecoderConfig(), folder_->path())
                     .release();
        (void)::testing::internal::GetCapturedStdout();
        (void)::testing::internal::GetCapturedStderr();
        // Answers as ids, so that every generated token shows.
        model_->tokenizer.reset();
    }
    static void TearDownTestSuite() {
        delete model_;
        delete folder_;
    }

    // Each recording on its own through the main entry.
    static std::vector<std::string> oneByOne(const std::vector<std::vector<float>>& audios,
                                             std::int64_t maxTokens) {
        std::vector<std::string> texts;
        Qwen3DecodingOptions options;
        options.maxTokens = maxTokens;
        options.longInputNoRepeatNgramSize = 0;
        for (const auto& audio : audios)
            texts.push_back(model_->transcribe(audio, 16000, options));
        return texts;
    }

    static inline testing::TemporaryFolder* folder_ = nullptr;
    static inline Qwen3ASRModel* model_ = nullptr;
};

TEST_F(TinyBatch, BothBatchedDecodersAgreeWithSingleRecordings) {
    // 5,800 and 6,400 samples give the same embedding count (5); 12,000 another (10).
    const std::vector<std::vector<float>> audios = {testing::syntheticAudio(5800, 1),
                                                    testing::syntheticAudio(12000, 2),
                                                    testing::syntheticAudio(6400, 3)};
    const auto expected = oneByOne(audios, 5);
    for (const char* value : {static_cast<const char*>(nullptr), "1"}) {
        const BatchSwitch setting(value);
        EXPECT_EQ(model_->transcribeBatch(audios, 16000, std::nullopt, 5), expected)
            << (value ? value : "(unset)");
    }
}

TEST_F(TinyBatch, EqualLengthDecoderRefusesUnequalLengths) {
    const auto embeds = [](std::size_t samples) {
        const auto audio = testing::syntheticAudio(samples);
        const t::array features = model_->featureExtractor->extractFeatures(audio);
        const t::array out =
            t::expand_dims((*model_->audioEncoder)(t::expand_dims(features, 0)), 0);
        return Qwen3ASRModel::BatchItem{out, out.shape(1)};
    };
    const std::vector<Qwen3ASRModel::BatchItem> items = {embeds(5800), embeds(12000)};
    EXPECT_THROW(
        model_->generateTextBatched(items, *model_->textDecoder, std::nullopt, 5, std::nullopt),
        Qwen3ASRRecognitionError);
    // The per-recording decoder takes them.
    EXPECT_EQ(model_
                  ->generateTextBatchedBulkSync(items, *model_->textDecoder, std::nullopt, 5,
                                                std::nullopt)
                  .size(),
              2u);
}

TEST_F(TinyBatch, EdgeCasesGiveOneTextPerRecording) {
    const std::vector<std::vector<float>> audios = {testing::syntheticAudio(8000, 4),
                                                    testing::syntheticAudio(100, 5)};
    EXPECT_TRUE(model_->transcribeBatch({}, 16000).empty());
    // maxTokens 0 in the arguments overrides the options.
    Qwen3DecodingOptions options;
    options.maxTokens = 30;
    EXPECT_EQ(model_->transcribeBatch(audios, 16000, std::nullopt, 0, std::nullopt, options),
              (std::vector<std::string>{"", ""}));
    // A recording without a feature frame is empty; the other is decoded.
    const auto texts = model_->transcribeBatch(audios, 16000, std::nullopt, 4);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], oneByOne({audios[0]}, 4).front());
    EXPECT_EQ(texts[1], "");
    // Options that are not plain: each recording decoded on its own on the host road.
    options.maxTokens = 4;
    options.repetitionPenalty = 0.5f;
    EXPECT_EQ(
        model_
            ->transcribeBatch({audios[0]}, 16000, std::nullopt, std::nullopt, std::nullopt, options)
            .front(),
        texts[0]);
    EXPECT_THROW(model_->transcribeBatch(audios, 44100), Qwen3ASRRecognitionError);
}

TEST(Qwen3ASRBatchWithoutDecoder, EveryRecordingReportsItsShape) {
    Qwen3ASRModel model(testing::tinyModelEncoderConfig(), testing::tinyModelDecoderConfig());
    const auto texts = model.transcribeBatch(
        {testing::syntheticAudio(16000), testing::syntheticAudio(160)}, 16000);
    EXPECT_EQ(texts,
              (std::vector<std::string>{"[Audio encoded: [1, 13, 64]] - Text decoder not loaded",
                                        "[Audio encoded: [1, 1, 64]] - Text decoder not loaded"}));
}

} // namespace
} // namespace vell
