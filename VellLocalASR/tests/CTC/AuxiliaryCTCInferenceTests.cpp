#include "VellLocalASR/CTC/AuxiliaryCTCInference.hpp"

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellTensor/Core/Dtype.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vell {
namespace {

using platform::IndexRange;
using namespace AuxiliaryCTCTensorCodec;

TEST(AuxiliaryCTCInference, PlansOverlappingWindows) {
    struct Case {
        std::int64_t total, maximum, overlap;
        std::vector<IndexRange> ranges;
    };
    for (const Case& c : std::vector<Case>{
             {1, 240000, 32000, {{0, 1}}},
             {240000, 240000, 32000, {{0, 240000}}},
             {240001, 240000, 32000, {{0, 240000}, {208000, 240001}}},
             {448000, 240000, 32000, {{0, 240000}, {208000, 448000}}},
             {448001, 240000, 32000, {{0, 240000}, {208000, 448000}, {416000, 448001}}},
             {100, 240000, 240000, {}},
             {100, 240000, -1, {}},
             {0, 240000, 32000, {}},
             {100, 0, 0, {}},
         }) {
        EXPECT_EQ(AuxiliaryCTCInference::plannedChunkRanges(c.total, c.maximum, c.overlap),
                  c.ranges)
            << c.total << " " << c.overlap;
    }
}

TEST(AuxiliaryCTCInference, TrimsThePaddingOfShortWindows) {
    const AuxiliaryCTCInference inference;
    const LogProbabilityRows rows(100, std::vector<float>{0});
    for (auto [samples, kept] : std::vector<std::pair<std::int64_t, std::size_t>>{
             {1, 1}, {2400, 1}, {2401, 2}, {120000, 50}, {239999, 100}, {240000, 100}}) {
        EXPECT_EQ(inference.trim(rows, samples).size(), kept) << samples;
    }
    EXPECT_TRUE(inference.trim({}, 10).empty());
}

// A window of `frames` rows whose every entry is `value`, at 10 frames per second.
AuxiliaryCTCInferenceResult window(std::size_t frames, float value) {
    return {LogProbabilityRows(frames, std::vector<float>{value, value}), 0.1,
            static_cast<std::int64_t>(frames), 0};
}

TEST(AuxiliaryCTCInference, JoinsWindowsAveragingTheirOverlap) {
    ManualExecutor executor;
    std::vector<IndexRange> asked;
    auto handle = spawn(
        executor,
        AuxiliaryCTCInference::combineChunkedLogProbabilities(
            25, 10, 2, 10, [&](IndexRange range) -> Task<AuxiliaryCTCInferenceResult> {
                asked.push_back(range);
                co_return window(static_cast<std::size_t>(range.upperBound - range.lowerBound),
                                 std::log(0.1F * static_cast<float>(asked.size())));
            }));
    executor.runUntilIdle();
    const AuxiliaryCTCInferenceResult result = handle.result();
    EXPECT_EQ(asked, (std::vector<IndexRange>{{0, 10}, {8, 18}, {16, 25}}));
    // 10 + (10 - 2) + (9 - 2) rows; each overlap of 2 frames averaged.
    ASSERT_EQ(result.totalFrames, 25);
    EXPECT_EQ(result.audioSamplesUsed, 25);
    EXPECT_DOUBLE_EQ(result.frameDuration, 0.1);
    EXPECT_NEAR(std::exp(result.logProbs[7][0]), 0.1, 1e-5);
    EXPECT_NEAR(std::exp(result.logProbs[8][0]), 0.15, 1e-5);
    EXPECT_NEAR(std::exp(result.logProbs[9][1]), 0.15, 1e-5);
    EXPECT_NEAR(std::exp(result.logProbs[10][0]), 0.2, 1e-5);
    EXPECT_NEAR(std::exp(result.logProbs[16][0]), 0.25, 1e-5);
    EXPECT_NEAR(std::exp(result.logProbs[24][0]), 0.3, 1e-5);
}

TEST(AuxiliaryCTCInference, EmptyFirstWindowEmptiesTheRun) {
    ManualExecutor executor;
    int calls = 0;
    auto handle =
        spawn(executor, AuxiliaryCTCInference::combineChunkedLogProbabilities(
                            25, 10, 2, 10, [&](IndexRange) -> Task<AuxiliaryCTCInferenceResult> {
                                ++calls;
                                co_return AuxiliaryCTCInferenceResult{};
                            }));
    executor.runUntilIdle();
    EXPECT_EQ(handle.result().totalFrames, 0);
    EXPECT_EQ(calls, 1);
}

TEST(AuxiliaryCTCInference, CancellationStopsBeforeTheNextWindow) {
    ManualExecutor executor;
    int calls = 0;
    TaskHandle<AuxiliaryCTCInferenceResult> handle;
    handle =
        spawn(executor, AuxiliaryCTCInference::combineChunkedLogProbabilities(
                            25, 10, 2, 10, [&](IndexRange) -> Task<AuxiliaryCTCInferenceResult> {
                                ++calls;
                                handle.cancel();
                                co_return window(10, 0);
                            }));
    executor.runUntilIdle();
    EXPECT_THROW(handle.result(), CancellationError);
    EXPECT_EQ(calls, 1);
}

TEST(AuxiliaryCTCTensorCodec, DecodesRawLogitsByLayout) {
    // Rank 3 [1, frames 2, vocabulary 3], contiguous.
    const std::vector<std::int64_t> shape3 = {1, 2, 3};
    const std::vector<std::int64_t> strides3 = {6, 3, 1};
    EXPECT_EQ(layout(shape3, strides3), (Layout{2, 3, 3, 1}));
    // Rank 4 [1, vocabulary 3, 1, frames 2], contiguous.
    const std::vector<std::int64_t> shape4 = {1, 3, 1, 2};
    const std::vector<std::int64_t> strides4 = {6, 2, 2, 1};
    EXPECT_EQ(layout(shape4, strides4), (Layout{2, 3, 1, 2}));
    try {
        const std::vector<std::int64_t> shape2 = {2, 3};
        layout(shape2, shape2);
        ADD_FAILURE() << "rank 2 accepted";
    } catch (const SpeechRecognizerError& error) {
        EXPECT_EQ(error.errorCase(), SpeechRecognizerFailure::processingFailed);
        EXPECT_STREQ(error.what(), "ASR processing failed: Unexpected CTC output rank: [2, 3]");
    }

    const std::vector<float> logits = {1, 2, 3, 0, 0, 0};
    const auto expected0 = logSoftmax(std::vector<float>{1, 2, 3}, 1);
    const auto rows = makeLogProbabilities(logits.data(), ElementType::float32,
                                           layout(shape3, strides3), 1, 0, 3);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0], expected0);
    EXPECT_NEAR(rows[1][0], std::log(1.0F / 3), 1e-6);
    // The same values laid out as rank 4, in doubles and in halves.
    const std::vector<double> transposed = {1, 0, 2, 0, 3, 0};
    const auto fromDoubles = makeLogProbabilities(transposed.data(), ElementType::float64,
                                                  layout(shape4, strides4), 1, 0, 3);
    std::vector<tensor::float16_t> halves;
    for (double value : transposed) {
        halves.push_back(tensor::to_float16(static_cast<float>(value)));
    }
    const auto fromHalves = makeLogProbabilities(halves.data(), ElementType::float16,
                                                 layout(shape4, strides4), 1, 0, 3);
    for (const auto* decoded : {&fromDoubles, &fromHalves}) {
        ASSERT_EQ(decoded->size(), 2U);
        for (std::size_t v = 0; v < 3; ++v) {
            EXPECT_NEAR((*decoded)[0][v], rows[0][v], 1e-3);
        }
    }
    // A blank bias is taken off the blank's entry only.
    const auto biased = makeLogProbabilities(logits.data(), ElementType::float32,
                                             layout(shape3, strides3), 1, 0.5F, 1);
    EXPECT_FLOAT_EQ(biased[0][1], rows[0][1] - 0.5F);
    EXPECT_FLOAT_EQ(biased[0][0], rows[0][0]);
}

TEST(AuxiliaryCTCTensorCodec, MergesProbabilities) {
    const float negativeInfinity = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(mergeLogProbabilities(negativeInfinity, negativeInfinity), negativeInfinity);
    EXPECT_NEAR(mergeLogProbabilities(-2, -2), -2, 1e-6);
    EXPECT_NEAR(mergeLogProbabilities(std::log(0.2F), negativeInfinity), std::log(0.1F), 1e-6);
}

} // namespace
} // namespace vell
