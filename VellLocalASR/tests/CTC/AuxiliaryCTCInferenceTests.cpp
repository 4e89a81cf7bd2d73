#include "VellLocalASR/CTC/AuxiliaryCTCInference.hpp"

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"
#include "VellTensor/Core/Dtype.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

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

// An array of `type` holding `values` in row-major order with the given strides (contiguous
// when none are given).
platform::MultiArray arrayOf(ElementType type, std::vector<std::int64_t> shape,
                             const std::vector<double>& values,
                             std::vector<std::int64_t> strides = {}) {
    platform::MultiArray array = platform::MultiArray::zeros(type, std::move(shape));
    if (!strides.empty()) {
        array.strides = std::move(strides);
    }
    const std::size_t size = platform::elementSize(type);
    array.buffer.assign(std::max(values.size() * size, array.buffer.size()), std::byte{0});
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::byte* at = array.buffer.data() + i * size;
        switch (type) {
        case ElementType::float16: {
            const tensor::float16_t half = tensor::to_float16(static_cast<float>(values[i]));
            std::memcpy(at, &half, size);
            break;
        }
        case ElementType::float32: {
            const auto value = static_cast<float>(values[i]);
            std::memcpy(at, &value, size);
            break;
        }
        case ElementType::float64:
            std::memcpy(at, &values[i], size);
            break;
        case ElementType::int32: {
            const auto value = static_cast<std::int32_t>(values[i]);
            std::memcpy(at, &value, size);
            break;
        }
        }
    }
    return array;
}

template <class T> T run(ManualExecutor& executor, Task<T> task) {
    auto handle = spawn(executor, std::move(task));
    executor.runUntilIdle();
    return handle.result();
}

TEST(AuxiliaryCTCTensorCodec, DecodesRawLogitsByLayout) {
    ManualExecutor executor;
    // Rank 3 [1, frames 2, vocabulary 3], contiguous.
    const auto rank3 = arrayOf(ElementType::float32, {1, 2, 3}, {1, 2, 3, 0, 0, 0});
    EXPECT_EQ(layout(rank3), (Layout{2, 3, 3, 1}));
    // The same values as rank 4 [1, vocabulary 3, 1, frames 2].
    const std::vector<double> transposed = {1, 0, 2, 0, 3, 0};
    EXPECT_EQ(layout(arrayOf(ElementType::float64, {1, 3, 1, 2}, transposed)),
              (Layout{2, 3, 1, 2}));
    try {
        layout(arrayOf(ElementType::float32, {2, 3}, {}));
        ADD_FAILURE() << "rank 2 accepted";
    } catch (const SpeechRecognizerError& error) {
        EXPECT_EQ(error.errorCase(), SpeechRecognizerFailure::processingFailed);
        EXPECT_STREQ(error.what(), "ASR processing failed: Unexpected CTC output rank: [2, 3]");
    }

    const auto rows = run(executor, makeLogProbabilities(rank3, ElementType::float32, layout(rank3),
                                                         1, 0, 3, executor));
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0], logSoftmax(std::vector<float>{1, 2, 3}, 1));
    EXPECT_NEAR(rows[1][0], std::log(1.0F / 3), 1e-6);
    // Every element type, typed or read entry by entry, gives the same rows up to rounding.
    for (ElementType type :
         {ElementType::float64, ElementType::float16, ElementType::float32, ElementType::int32}) {
        const auto rank4 = arrayOf(type, {1, 3, 1, 2}, transposed);
        const auto decoded =
            type == ElementType::int32
                ? makeLogProbabilitiesWithBoxedAccess(rank4, layout(rank4), 1, 0, 3)
                : run(executor,
                      makeLogProbabilities(rank4, type, layout(rank4), 1, 0, 3, executor));
        ASSERT_EQ(decoded.size(), 2U) << static_cast<int>(type);
        for (std::size_t t = 0; t < 2; ++t) {
            for (std::size_t v = 0; v < 3; ++v) {
                EXPECT_NEAR(decoded[t][v], rows[t][v], 1e-3) << static_cast<int>(type);
            }
        }
    }
    // A blank bias is taken off the blank's entry only, on both roads.
    const auto biased = run(executor, makeLogProbabilities(rank3, ElementType::float32,
                                                           layout(rank3), 1, 0.5F, 1, executor));
    const auto boxedBiased = makeLogProbabilitiesWithBoxedAccess(rank3, layout(rank3), 1, 0.5F, 1);
    for (const auto* decoded : {&biased, &boxedBiased}) {
        EXPECT_FLOAT_EQ((*decoded)[0][1], rows[0][1] - 0.5F);
        EXPECT_FLOAT_EQ((*decoded)[0][0], rows[0][0]);
    }
}

// Buffers that cannot be read as the layout says give no rows instead of reading past them.
TEST(AuxiliaryCTCTensorCodec, UnreadableBuffersGiveNoRows) {
    ManualExecutor executor;
    const auto full = arrayOf(ElementType::float32, {1, 2, 3}, {1, 2, 3, 4, 5, 6});
    auto shortBuffer = full;
    shortBuffer.buffer.resize(5 * sizeof(float));
    auto wideStride = full;
    wideStride.strides = {6, 4, 1};
    struct Case {
        const char* name;
        platform::MultiArray array;
        ElementType as;
    };
    for (const Case& c :
         std::vector<Case>{{"buffer too short", shortBuffer, ElementType::float32},
                           {"stride past the end", wideStride, ElementType::float32},
                           {"other element type", full, ElementType::float16}}) {
        EXPECT_TRUE(
            run(executor, makeLogProbabilities(c.array, c.as, layout(c.array), 1, 0, 3, executor))
                .empty())
            << c.name;
        if (c.as == c.array.elementType) {
            EXPECT_TRUE(
                makeLogProbabilitiesWithBoxedAccess(c.array, layout(c.array), 1, 0, 3).empty())
                << c.name;
        }
    }
}

// The frames are computed in parallel on the executor; the rows are exactly those of the
// frame-by-frame loop, whatever the threads.
TEST(AuxiliaryCTCTensorCodec, ParallelRowsEqualSequentialRows) {
    // Rank 4 [1, vocabulary 7, 1, frames 97] with padded frame strides.
    const std::int64_t frames = 97;
    const std::int64_t vocabulary = 7;
    std::vector<double> values(static_cast<std::size_t>(vocabulary * frames * 2));
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = std::sin(static_cast<double>(i) * 0.37) * 8;
    }
    const auto logits = arrayOf(ElementType::float32, {1, vocabulary, 1, frames}, values,
                                {vocabulary * frames * 2, frames * 2, frames * 2, 2});
    const Layout at = layout(logits);
    LogProbabilityRows sequential;
    for (std::int64_t t = 0; t < frames; ++t) {
        std::vector<float> row;
        for (std::int64_t v = 0; v < vocabulary; ++v) {
            row.push_back(
                static_cast<float>(values[static_cast<std::size_t>(t * 2 + v * frames * 2)]));
        }
        row = logSoftmax(row, 1);
        row[3] -= 0.25F;
        sequential.push_back(std::move(row));
    }

    ManualExecutor manual;
    EXPECT_EQ(
        run(manual, makeLogProbabilities(logits, ElementType::float32, at, 1, 0.25F, 3, manual)),
        sequential);
    ThreadPoolExecutor pool(4);
    auto handle =
        spawn(pool, makeLogProbabilities(logits, ElementType::float32, at, 1, 0.25F, 3, pool));
    ASSERT_TRUE(testing::finishes(handle));
    EXPECT_EQ(handle.result(), sequential);
}

// One window over the scripted CTC models. The encoder answers with `logits` unless a test
// scripts it otherwise.
struct WindowFixture {
    ManualExecutor executor;
    std::shared_ptr<platform::testing::FakeSpeechEngine::FakeCTCModels> models =
        std::make_shared<platform::testing::FakeSpeechEngine::FakeCTCModels>();
    AuxiliaryCTCInference inference;
    platform::MultiArray logits = arrayOf(ElementType::float32, {1, 4, 3}, {});

    WindowFixture() {
        inference.models = models;
        inference.blankID = 2;
        inference.computeExecutor = &executor;
        models->encoder.respond = [this](const platform::FeatureMap&) {
            return platform::FeatureMap{{"ctc_head_raw_output", logits}};
        };
    }
    TaskHandle<AuxiliaryCTCInferenceResult> start(std::vector<float> samples) {
        auto handle = spawn(executor, inference.logProbabilitiesForWindow(std::move(samples)));
        executor.runUntilIdle();
        return handle;
    }
    // The mel model answers with these outputs.
    void melAnswers(platform::FeatureMap outputs) {
        models->mel.respond = [outputs](const platform::FeatureMap&) { return outputs; };
    }
    const platform::MultiArray& input(platform::testing::FakeSpeechEngine::FakeCompiledModel& model,
                                      const std::string& name) {
        return std::get<platform::MultiArray>(model.inputs.at(0).at(name));
    }
};

// Every element in row-major order of the shape.
std::vector<float> elements(const platform::MultiArray& array) {
    std::vector<float> values;
    std::vector<std::int64_t> index(array.shape.size(), 0);
    for (std::int64_t i = 0; i < array.elementCount(); ++i) {
        std::int64_t rest = i;
        for (std::size_t k = array.shape.size(); k-- > 0;) {
            index[k] = rest % array.shape[k];
            rest /= array.shape[k];
        }
        values.push_back(element(array, index));
    }
    return values;
}

// Samples go in as the array's element type, zeros after them up to the maximum; elements
// beyond the maximum are left alone.
TEST(AuxiliaryCTCTensorCodec, CopiesAudioIntoAnyElementType) {
    struct Case {
        const char* name;
        ElementType type;
        std::int64_t sampleCount, maximum;
        std::vector<float> expected; // the array of 6 elements, first filled with 9
    };
    const std::vector<float> samples = {0.5F, -0.25F, 2.0F, 3.0F};
    for (const Case& c : std::vector<Case>{
             {"Float32", ElementType::float32, 4, 6, {0.5F, -0.25F, 2, 3, 0, 0}},
             {"Float16", ElementType::float16, 4, 6, {0.5F, -0.25F, 2, 3, 0, 0}},
             {"Double", ElementType::float64, 4, 6, {0.5F, -0.25F, 2, 3, 0, 0}},
             {"Int32 element by element", ElementType::int32, 4, 6, {0, 0, 2, 3, 0, 0}},
             {"fewer samples than given", ElementType::float32, 2, 6, {0.5F, -0.25F, 0, 0, 0, 0}},
             {"a count beyond the samples",
              ElementType::float32,
              10,
              6,
              {0.5F, -0.25F, 2, 3, 0, 0}},
             {"a maximum below the array", ElementType::float32, 4, 3, {0.5F, -0.25F, 2, 9, 9, 9}},
             {"a maximum beyond the array",
              ElementType::float16,
              4,
              99,
              {0.5F, -0.25F, 2, 3, 0, 0}},
         }) {
        platform::MultiArray array = arrayOf(c.type, {6}, std::vector<double>(6, 9));
        copyAudio(samples, c.sampleCount, c.maximum, array);
        EXPECT_EQ(elements(array), c.expected) << c.name;
    }
}

// The audio input takes the shape and element type the mel model declares for it; both models
// are predicted with the set's options, and the encoder gets the features, their length and
// the constant 1.
TEST(AuxiliaryCTCInference, WindowInputsFollowTheModelDescription) {
    using platform::MultiArrayConstraint;
    struct Case {
        const char* name;
        std::vector<platform::FeatureDescription> declared;
        std::vector<std::int64_t> shape;
        ElementType type;
    };
    const std::vector<Case> cases = {
        {"no audio input declared", {}, {240000}, ElementType::float32},
        {"audio that is no array", {{"audio", std::nullopt}}, {240000}, ElementType::float32},
        {"rank 2, Float16",
         {{"audio", MultiArrayConstraint{{1, 240000}, ElementType::float16}}},
         {1, 240000},
         ElementType::float16},
        {"rank 2, Float32",
         {{"audio", MultiArrayConstraint{{1, 240000}, ElementType::float32}}},
         {1, 240000},
         ElementType::float32},
        {"rank 1, Float16",
         {{"audio", MultiArrayConstraint{{240000}, ElementType::float16}}},
         {240000},
         ElementType::float16},
        {"rank 3, Double",
         {{"audio", MultiArrayConstraint{{1, 1, 240000}, ElementType::float64}}},
         {240000},
         ElementType::float32},
    };
    for (const Case& c : cases) {
        WindowFixture f;
        f.models->mel.declared.inputs = c.declared;
        f.models->options = {platform::ComputeUnits::cpuAndGPU};
        auto handle = f.start({0.5F, -0.25F, 1.0F});
        ASSERT_TRUE(handle.isDone()) << c.name;
        EXPECT_NO_THROW(handle.result()) << c.name;
        const platform::MultiArray& audio = f.input(f.models->mel, "audio");
        EXPECT_EQ(audio.shape, c.shape) << c.name;
        EXPECT_EQ(audio.elementType, c.type) << c.name;
        const std::vector<float> written = elements(audio);
        EXPECT_EQ(std::vector<float>(written.begin(), written.begin() + 3),
                  (std::vector<float>{0.5F, -0.25F, 1.0F}))
            << c.name;
        EXPECT_TRUE(std::all_of(written.begin() + 3, written.end(), [](float x) { return x == 0; }))
            << c.name;
        EXPECT_EQ(elements(f.input(f.models->mel, "audio_length")), std::vector<float>{3})
            << c.name;
        EXPECT_EQ(f.input(f.models->mel, "audio_length").elementType, ElementType::int32);
        for (const auto* model : {&f.models->mel, &f.models->encoder}) {
            EXPECT_EQ(model->options,
                      std::vector<platform::PredictionOptions>{{platform::ComputeUnits::cpuAndGPU}})
                << c.name;
        }
    }
    // The encoder's inputs.
    WindowFixture f;
    const auto features = arrayOf(ElementType::float16, {1, 80, 12}, {0.5, 1.5});
    f.melAnswers({{"melspectrogram_features", features}});
    f.start(std::vector<float>(300000, 0.1F)).result();
    EXPECT_EQ(elements(f.input(f.models->mel, "audio_length")), std::vector<float>{240000});
    const auto& given = f.input(f.models->encoder, "melspectrogram_features");
    EXPECT_EQ(given.shape, features.shape);
    EXPECT_EQ(given.buffer, features.buffer);
    EXPECT_EQ(elements(f.input(f.models->encoder, "mel_length")), std::vector<float>{12});
    EXPECT_EQ(f.input(f.models->encoder, "mel_length").elementType, ElementType::int32);
    const auto& one = f.input(f.models->encoder, "input_1");
    EXPECT_EQ(one.shape, (std::vector<std::int64_t>{1, 1, 1, 1}));
    EXPECT_EQ(one.elementType, ElementType::float16);
    EXPECT_EQ(elements(one), std::vector<float>{1});
}

// The encoder's feature length: the third dimension of rank-4 features, else the reported
// "mel_length", else the features' last dimension; nothing usable, or below 1, fails.
TEST(AuxiliaryCTCInference, FeatureLengthRules) {
    const auto melLength = [](ElementType type, std::vector<double> values) {
        return arrayOf(type, {static_cast<std::int64_t>(values.size())}, values);
    };
    struct Case {
        const char* name;
        std::vector<std::int64_t> melShape;
        std::optional<platform::FeatureValue> reported;
        std::optional<std::int64_t> length; // absent: "Invalid mel_length" failure
    };
    const std::vector<Case> cases = {
        {"rank 4 wins over the reported length",
         {1, 80, 37, 1},
         melLength(ElementType::int32, {99}),
         37},
        {"rank 4 without a report", {1, 80, 37, 1}, std::nullopt, 37},
        {"reported Int32", {1, 80, 50}, melLength(ElementType::int32, {42, 7}), 42},
        {"reported Float32", {1, 80, 50}, melLength(ElementType::float32, {41}), 41},
        {"no report: last dimension", {1, 80, 50}, std::nullopt, 50},
        {"a report that is no array", {1, 80, 50}, platform::FeatureValue{42.0}, 50},
        {"an empty report", {1, 80, 50}, melLength(ElementType::int32, {}), 50},
        {"rank 0 features without a report", {}, std::nullopt, std::nullopt},
        {"reported 0", {1, 80, 50}, melLength(ElementType::int32, {0}), std::nullopt},
        {"reported negative", {1, 80, 50}, melLength(ElementType::int32, {-3}), std::nullopt},
        {"reported NaN",
         {1, 80, 50},
         melLength(ElementType::float32, {std::nan("")}),
         std::nullopt},
        {"rank 4 with an empty third dimension",
         {1, 80, 0, 1},
         melLength(ElementType::int32, {12}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        WindowFixture f;
        platform::FeatureMap outputs{
            {"melspectrogram_features",
             platform::MultiArray::zeros(ElementType::float32, c.melShape)}};
        if (c.reported) {
            outputs.emplace("mel_length", *c.reported);
        }
        f.melAnswers(outputs);
        auto handle = f.start({0.1F});
        ASSERT_TRUE(handle.isDone()) << c.name;
        if (c.length) {
            EXPECT_NO_THROW(handle.result()) << c.name;
            EXPECT_EQ(elements(f.input(f.models->encoder, "mel_length")),
                      std::vector<float>{static_cast<float>(*c.length)})
                << c.name;
            continue;
        }
        try {
            handle.result();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SpeechRecognizerError& error) {
            EXPECT_EQ(error.errorCase(), SpeechRecognizerFailure::processingFailed) << c.name;
            EXPECT_STREQ(error.what(),
                         "ASR processing failed: Invalid mel_length for CTC encoder input")
                << c.name;
        }
        EXPECT_TRUE(f.models->encoder.inputs.empty()) << c.name;
    }
}

// Each missing or malformed output fails the window with its own message; the runtime's own
// errors pass unchanged, and nothing partial is returned.
TEST(AuxiliaryCTCInference, MissingOutputsFailTheWindow) {
    const std::string noFeatures = "Missing melspectrogram_features from CTC MelSpectrogram model";
    const std::string noLogits =
        "Missing raw CTC logits from encoder model (expected ctc_head_raw_output)";
    struct Case {
        const char* name;
        std::function<void(WindowFixture&)> arrange;
        std::string message; // after "ASR processing failed: "; empty: the runtime's error
    };
    const std::vector<Case> cases = {
        {"no features", [](WindowFixture& f) { f.melAnswers({}); }, noFeatures},
        {"features that are no array",
         [](WindowFixture& f) {
             f.melAnswers({{"melspectrogram_features", std::string("x")}});
         },
         noFeatures},
        {"no logits", [](WindowFixture& f) { f.models->encoder.respond = nullptr; }, noLogits},
        {"logits that are no array",
         [](WindowFixture& f) {
             f.models->encoder.respond = [](const platform::FeatureMap&) {
                 return platform::FeatureMap{{"ctc_head_raw_output", std::int64_t{3}}};
             };
         },
         noLogits},
        {"logits of rank 2",
         [](WindowFixture& f) {
             f.logits = arrayOf(ElementType::float32, {5, 3}, {});
         },
         "Unexpected CTC output rank: [5, 3]"},
        {"logits of rank 5",
         [](WindowFixture& f) {
             f.logits = arrayOf(ElementType::float32, {1, 2, 1, 1, 3}, {});
         },
         "Unexpected CTC output rank: [1, 2, 1, 1, 3]"},
        {"the mel prediction fails",
         [](WindowFixture& f) {
             f.models->mel.error = std::make_exception_ptr(Error("The model is busy."));
         },
         ""},
        {"the encoder prediction fails",
         [](WindowFixture& f) {
             f.models->encoder.error = std::make_exception_ptr(Error("The model is busy."));
         },
         ""},
    };
    for (const Case& c : cases) {
        WindowFixture f;
        c.arrange(f);
        auto handle = f.start({0.1F, 0.2F});
        ASSERT_TRUE(handle.isDone()) << c.name;
        try {
            handle.result();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SpeechRecognizerError& error) {
            EXPECT_EQ(error.errorCase(), SpeechRecognizerFailure::processingFailed) << c.name;
            EXPECT_EQ(error.what(), "ASR processing failed: " + c.message) << c.name;
        } catch (const Error& error) {
            EXPECT_TRUE(c.message.empty()) << c.name;
            EXPECT_STREQ(error.what(), "The model is busy.") << c.name;
        }
    }
}

// The window's result: rows of the logits' frames in any element type, trimmed to the real
// samples, with the frame duration that follows.
TEST(AuxiliaryCTCInference, WindowResultsFromTheEncoderOutput) {
    // Four frames of three logits, in each element type; Int32 is read entry by entry.
    const std::vector<double> values = {1, 2, 3, 0, 0, 0, -1, 4, 2, 3, 3, -2};
    struct Case {
        const char* name;
        platform::MultiArray logits;
        std::size_t samples;
        std::int64_t frames;
        double frameDuration;
    };
    const std::vector<Case> cases = {
        {"Float32, full window", arrayOf(ElementType::float32, {1, 4, 3}, values), 240000, 4,
         15.0 / 4},
        {"Float16, full window", arrayOf(ElementType::float16, {1, 4, 3}, values), 240000, 4,
         15.0 / 4},
        {"Double, longer than a window", arrayOf(ElementType::float64, {1, 4, 3}, values), 250000,
         4, 15.0 / 4},
        {"Int32, full window", arrayOf(ElementType::int32, {1, 4, 3}, values), 240000, 4, 15.0 / 4},
        {"one sample keeps one row", arrayOf(ElementType::float32, {1, 4, 3}, values), 1, 1,
         1.0 / 16000},
        {"half a window keeps half the rows", arrayOf(ElementType::int32, {1, 4, 3}, values),
         120000, 2, 60000.0 / 16000},
        {"no frames", arrayOf(ElementType::float32, {1, 0, 3}, {}), 240000, 0, 0},
        {"no vocabulary", arrayOf(ElementType::float32, {1, 4, 0}, {}), 240000, 0, 0},
        {"a buffer too short for its shape",
         [&] {
             auto logits = arrayOf(ElementType::float32, {1, 4, 3}, values);
             logits.buffer.resize(4);
             return logits;
         }(),
         240000, 0, 0},
    };
    for (const Case& c : cases) {
        WindowFixture f;
        f.logits = c.logits;
        const AuxiliaryCTCInferenceResult result =
            f.start(std::vector<float>(c.samples, 0.1F)).result();
        EXPECT_EQ(result.totalFrames, c.frames) << c.name;
        ASSERT_EQ(result.logProbs.size(), static_cast<std::size_t>(c.frames)) << c.name;
        EXPECT_EQ(result.audioSamplesUsed, std::min<std::int64_t>(c.samples, 240000)) << c.name;
        EXPECT_DOUBLE_EQ(result.frameDuration, c.frameDuration) << c.name;
        for (std::int64_t t = 0; t < c.frames; ++t) {
            const auto expected = logSoftmax(
                std::vector<float>(values.begin() + t * 3, values.begin() + t * 3 + 3), 1);
            for (std::size_t v = 0; v < 3; ++v) {
                EXPECT_NEAR(result.logProbs[static_cast<std::size_t>(t)][v], expected[v], 1e-3)
                    << c.name << " frame " << t;
            }
        }
    }
}

// A long recording runs its windows through both models in order and joins them.
TEST(AuxiliaryCTCInference, ChunkedRunsPredictEveryWindow) {
    WindowFixture f;
    f.logits = arrayOf(ElementType::float32, {1, 15, 2}, std::vector<double>(30, 0));
    auto handle =
        spawn(f.executor, f.inference.logProbabilitiesForChunks(std::vector<float>(240001, 0.1F)));
    f.executor.runUntilIdle();
    const AuxiliaryCTCInferenceResult result = handle.result();
    ASSERT_EQ(f.models->mel.inputs.size(), 2U);
    EXPECT_EQ(elements(std::get<platform::MultiArray>(f.models->mel.inputs[1].at("audio_length"))),
              std::vector<float>{32001});
    // 15 rows of one second; the second window keeps 3 rows, 2 of them overlapping.
    EXPECT_EQ(result.totalFrames, 16);
    EXPECT_EQ(result.audioSamplesUsed, 240001);
    EXPECT_DOUBLE_EQ(result.frameDuration, 1.0);
}

TEST(AuxiliaryCTCTensorCodec, MergesProbabilities) {
    const float negativeInfinity = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(mergeLogProbabilities(negativeInfinity, negativeInfinity), negativeInfinity);
    EXPECT_NEAR(mergeLogProbabilities(-2, -2), -2, 1e-6);
    EXPECT_NEAR(mergeLogProbabilities(std::log(0.2F), negativeInfinity), std::log(0.1F), 1e-6);
}

} // namespace
} // namespace vell
