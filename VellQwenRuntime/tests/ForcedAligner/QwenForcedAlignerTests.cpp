#include "VellQwenRuntime/ForcedAligner/QwenForcedAligner.hpp"

#include "VellQwenRuntime/Decoding/Qwen3ASRTokens.hpp"
#include "VellQwenRuntime/ModelLoading/Qwen3ASRLoadError.hpp"
#include "VellQwenRuntime/Tokenizer/TokenizerError.hpp"
#include "VellQwenRuntime/testing/TinyAligner.hpp"
#include "VellQwenRuntime/testing/TinyDecoder.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace vell {
namespace {

namespace t = tensor;
using testing::TensorMap;

constexpr std::int64_t classes = testing::tinyAlignerClasses;
using AlignerFolder = testing::TinyAlignerFolder;

QwenForcedAligner::Configuration tinyConfiguration() {
    return testing::tinyAlignerConfiguration();
}

std::vector<float> tone(std::int64_t count) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    return samples;
}

QwenAlignmentError::Case alignmentFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const QwenAlignmentError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no alignment error";
    return QwenAlignmentError::Case::missingWeights;
}

TEST(QwenForcedAlignerTest, AlignableTextKeepsLettersDigitsMarksAndTheStraightApostrophe) {
    const std::pair<std::string, std::string> cases[] = {
        {"don't", "don't"},
        {"don\u2019t", "dont"},       // the typographic apostrophe is punctuation
        {"cafe\u0301", "cafe\u0301"}, // a combining accent stays with its letter
        {"Hello,", "Hello"},
        {"\u00bfQu\u00e9?", "Qu\u00e9"},
        {"42%", "42"},
        {"\u00bd", "\u00bd"}, // a numeric fraction counts as a digit
        {"\u65e5\u672c", "\u65e5\u672c"},
        {"\u2014", ""},
        {"a\xFF"
         "b",
         "ab"}, // malformed UTF-8 is dropped
    };
    for (const auto& [word, kept] : cases)
        EXPECT_EQ(QwenForcedAligner::alignableText(word), kept) << word;
}

TEST(QwenForcedAlignerTest, SlottingPutsTwoTimestampsBehindEveryWord) {
    constexpr std::int64_t T = Qwen3ASRTokens::timestampTokenId;
    std::vector<std::string> seen;
    const QwenForcedAligner::Encoder encode = [&](std::string_view text) {
        seen.emplace_back(text);
        std::vector<std::int64_t> ids;
        for (const char c : text)
            ids.push_back(c); // one id per byte
        return ids;
    };
    const auto slots = QwenForcedAligner::slot({"ab,", "c"}, encode);
    EXPECT_EQ(slots.ids, (std::vector<std::int64_t>{'a', 'b', T, T, 'c', T, T}));
    EXPECT_EQ(slots.positions, (std::vector<std::int64_t>{2, 3, 5, 6}));
    EXPECT_EQ(seen, (std::vector<std::string>{"ab", "c"})); // the encoder sees only the kept text

    const std::vector<std::vector<std::string>> unencodable = {{"ok", "\u2014"}, {"?!"}, {"zz"}};
    const QwenForcedAligner::Encoder noZ = [&](std::string_view text) {
        return text == "zz" ? std::vector<std::int64_t>{} : encode(text);
    };
    for (const auto& words : unencodable) {
        EXPECT_EQ(alignmentFailure([&] { QwenForcedAligner::slot(words, noZ); }),
                  QwenAlignmentError::Case::unencodableText);
    }
}

TEST(QwenForcedAlignerTest, LoadingNamesTheFirstMissingFile) {
    const AlignerFolder complete(t::zeros({classes, 64}));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"model.safetensors", "vocab.json", "merges.txt"}, "model.safetensors"},
        {{"vocab.json", "merges.txt"}, "vocab.json"},
        {{"merges.txt"}, "merges.txt"},
    };
    for (const auto& [removed, reported] : cases) {
        testing::TemporaryFolder folder;
        for (const auto& entry : std::filesystem::directory_iterator(complete.folder.path())) {
            const std::string name = entry.path().filename().string();
            if (std::find(removed.begin(), removed.end(), name) == removed.end()) {
                std::filesystem::copy_file(entry.path(), folder / name);
            }
        }
        try {
            QwenForcedAligner::load(folder.path(), tinyConfiguration());
            ADD_FAILURE() << "loaded without " << reported;
        } catch (const Qwen3ASRLoadError& error) {
            EXPECT_EQ(error.fileName(), reported);
            EXPECT_EQ(std::string(error.what()),
                      "The installed Qwen model is missing " + reported + ".");
        }
    }
}

TEST(QwenForcedAlignerTest, WrongWeightsOrTokenizerFilesFailTheLoad) {
    { // A head of another width.
        const AlignerFolder folder(t::zeros({classes, 32}));
        ::testing::internal::CaptureStdout();
        try {
            QwenForcedAligner::load(folder.folder.path(), tinyConfiguration());
            ADD_FAILURE() << "loaded";
        } catch (const QwenAlignmentError& error) {
            EXPECT_EQ(error.errorCase(), QwenAlignmentError::Case::weightMismatch);
            EXPECT_EQ(error.key(), "lm_head.weight");
        }
        (void)::testing::internal::GetCapturedStdout();
    }
    {
        const AlignerFolder folder(t::zeros({classes, 64}));
        std::ofstream(folder.folder / "vocab.json") << "[1, 2]";
        EXPECT_THROW(QwenForcedAligner::load(folder.folder.path(), tinyConfiguration()),
                     TokenizerError);
    }
}

TEST(QwenForcedAlignerTest, InputOutsideTheLimitsIsRefused) {
    const AlignerFolder folder(t::zeros({classes, 64})); // every class scores alike: class 0
    const auto aligner = folder.load();
    std::vector<float> withNaN = tone(16000), withInfinity = tone(16000);
    withNaN[700] = std::numeric_limits<float>::quiet_NaN();
    withInfinity[0] = -std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> samples;
        std::vector<std::string> words;
        bool accepted;
    };
    const Case cases[] = {
        {"20 s of audio", tone(320000), {"hello"}, true},
        {"256 words", tone(16000), std::vector<std::string>(256, "ab"), true},
        {"one sample past 20 s", tone(320001), {"hello"}, false},
        {"no samples", {}, {"hello"}, false},
        {"less than one feature frame", tone(159), {"hello"}, false},
        {"a NaN sample", withNaN, {"hello"}, false},
        {"an infinite sample", withInfinity, {"hello"}, false},
        {"no words", tone(16000), {}, false},
        {"257 words", tone(16000), std::vector<std::string>(257, "ab"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            const auto predictions = aligner->align(c.samples, c.words);
            EXPECT_EQ(predictions.size(), c.words.size());
            for (const auto& p : predictions)
                EXPECT_EQ(p, (QwenAlignmentPrediction{0.0, 0.0}));
        } else {
            EXPECT_EQ(alignmentFailure([&] { aligner->align(c.samples, c.words); }),
                      QwenAlignmentError::Case::invalidInput);
        }
    }
    EXPECT_EQ(alignmentFailure([&] {
                  aligner->align(tone(16000), {"ok", "-"});
              }),
              QwenAlignmentError::Case::unencodableText);
}

// With quiet decoder layers the hidden state of a position depends only on its token, so a
// head whose class 25 points along the timestamp token's state gives 25 (2.0 s) exactly when
// the timestamp rows are the ones read, for any number of audio frames before them.
TEST(QwenForcedAlignerTest, TheHeadReadsTheTimestampSlotsBehindTheAudio) {
    t::array timestampState;
    {
        const AlignerFolder probe(t::zeros({classes, 64}), true);
        const auto aligner = probe.load();
        const t::array ids = t::array::from_vector(
            std::vector<std::int32_t>{Qwen3ASRTokens::timestampTokenId}, {1, 1});
        timestampState =
            t::astype(t::reshape(aligner->textDecoder()(ids).first, {1, 64}), t::float32);
    }
    const t::array direction =
        t::divide(timestampState, t::sqrt(t::sum(t::multiply(timestampState, timestampState))));
    t::array head = t::multiply(testing::randomTensor({classes, 64}, 77, -0.1f, 0.1f), 1.0f);
    head = t::slice_update(head, t::multiply(direction, 10.0f), {25, 0});
    const AlignerFolder folder(head, true);
    const auto aligner = folder.load();

    for (const std::int64_t samples : {16000, 56000, 320000}) {
        SCOPED_TRACE(samples);
        const auto predictions = aligner->align(tone(samples), {"he", "said", "don't", "go"});
        ASSERT_EQ(predictions.size(), 4u);
        for (const auto& p : predictions) {
            EXPECT_DOUBLE_EQ(p.startTime, 2.0);
            EXPECT_DOUBLE_EQ(p.endTime, 2.0);
        }
    }
}

// Live layers and a random head: whatever the classes, the predictions come back one per word,
// as multiples of 80 ms, never decreasing, and the same on a second call.
TEST(QwenForcedAlignerTest, PredictionsAreOrderedMultiplesOfTheClassWidth) {
    const AlignerFolder folder(testing::randomTensor({classes, 64}, 91));
    const auto aligner = folder.load();
    const std::vector<std::string> words = {"one", "two"};
    const auto predictions = aligner->align(tone(24000), words);
    ASSERT_EQ(predictions.size(), words.size());
    double previous = 0;
    for (const auto& p : predictions) {
        for (const double time : {p.startTime, p.endTime}) {
            const double steps = time / QwenForcedAligner::secondsPerClass;
            EXPECT_NEAR(steps, std::round(steps), 1e-9);
            EXPECT_GE(time, previous);
            EXPECT_LT(time, classes * QwenForcedAligner::secondsPerClass);
            previous = time;
        }
    }
    EXPECT_EQ(aligner->align(tone(24000), words), predictions);
}

TEST(QwenForcedAlignerTest, UnloadEmptiesTheWeightsForGood) {
    const AlignerFolder folder(t::zeros({classes, 64}));
    const auto aligner = folder.load();
    ASSERT_TRUE(aligner->isLoaded());
    aligner->unload();
    EXPECT_FALSE(aligner->isLoaded());
    for (const auto& [path, value] : aligner->textDecoder().parameters())
        EXPECT_EQ(value.size(), 0) << path;
    for (const auto& [path, value] : aligner->audioEncoder().parameters())
        EXPECT_EQ(value.size(), 0) << path;
    EXPECT_EQ(aligner->classifyHead().parameters().at("weight").size(), 0);
    aligner->unload(); // nothing left to do
    EXPECT_EQ(alignmentFailure([&] { aligner->align(tone(16000), {"hello"}); }),
              QwenAlignmentError::Case::unloaded);
}

} // namespace
} // namespace vell
