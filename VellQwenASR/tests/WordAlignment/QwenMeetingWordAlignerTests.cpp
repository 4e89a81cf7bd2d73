#include "VellQwenASR/WordAlignment/QwenMeetingWordAligner.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellMLXRuntime/testing/TestRuntime.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"
#include "VellPlatform/testing/Memory/FakePhysicalMemory.hpp"
#include "VellQwenRuntime/testing/TinyAligner.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace vell {
namespace {

using Prediction = QwenAlignmentPrediction;
using Case = QwenAlignmentError::Case;

// A marker the loader throws in place of a model, so that the road up to the load is observed.
struct LoaderReached : std::runtime_error {
    LoaderReached() : std::runtime_error("loader reached") {}
};

class QwenMeetingWordAlignerTest : public ::testing::Test {
protected:
    QwenMeetingWordAlignerTest()
        : coordinator(sharedThreadPool(), cache, memory), files(platform::makeSndfileAudioFiles()),
          aligner(folder / "aligner", coordinator, *files, [this](const std::filesystem::path&) {
              ++loads;
              throw LoaderReached();
              return std::unique_ptr<QwenForcedAligner>();
          }) {}

    CapturedAudioArtifact audioFile(std::int64_t samples, double duration) {
        const auto path = folder / ("audio-" + std::to_string(samples) + ".wav");
        platform::AudioFileFormat format;
        format.container = platform::AudioContainer::wav;
        format.sampleRate = 16000;
        auto writer = files->createWriter(path, format);
        std::vector<float> values(static_cast<std::size_t>(samples));
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = 0.2f * std::sin(0.03f * static_cast<float>(i));
        writer->write(values);
        writer->close();
        CapturedAudioArtifact artifact;
        artifact.fileURL = URL::fileURL(path.string());
        artifact.duration = duration;
        artifact.sampleRate = 16000;
        return artifact;
    }

    CapturedAudioArtifact missingFile(double duration) {
        CapturedAudioArtifact artifact;
        artifact.fileURL = URL::fileURL((folder / "nowhere.wav").string());
        artifact.duration = duration;
        return artifact;
    }

    void waitForIdleRuntime() { testing::waitForIdleRuntime(coordinator); }

    std::vector<TranscriptToken> align(CapturedAudioArtifact audio, std::string text,
                                       std::optional<std::string> language) {
        return blockingWait(aligner.align(std::move(audio), std::move(text), std::move(language)));
    }

    testing::TemporaryFolder folder;
    testing::CountingBufferCache cache;
    platform::testing::FakePhysicalMemory memory{32ull << 30};
    MLXRuntimeCoordinator coordinator;
    std::unique_ptr<platform::AudioFiles> files;
    testing::RuntimeDrain drain{coordinator};
    std::atomic<int> loads{0};
    QwenMeetingWordAligner aligner;
};

TEST_F(QwenMeetingWordAlignerTest, SupportsTheElevenLanguagesByNameInAnyCase) {
    EXPECT_EQ(aligner.modelID(), "vell.qwen3-forced-aligner-0.6b-8bit");
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"English", true},  {"english", true}, {"ENGLISH", true},     {"Cantonese", true},
        {"japanese", true}, {"Spanish", true}, {"en", false},         {"zh", false},
        {"Dutch", false},   {"", false},       {std::nullopt, false}, {" english", false},
    };
    for (const auto& [language, supported] : cases) {
        EXPECT_EQ(aligner.supports(language), supported) << language.value_or("<none>");
    }
}

Case alignmentFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (const QwenAlignmentError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "no alignment error";
    return Case::missingWeights;
}

// Everything refused before the lease: the file is not opened for the first three (it does not
// exist, which would otherwise give the reader's error), and the model is never loaded.
TEST_F(QwenMeetingWordAlignerTest, InputIsCheckedBeforeTheRuntimeIsAsked) {
    EXPECT_EQ(alignmentFailure([&] { align(missingFile(5), "Hello", "Dutch"); }),
              Case::invalidInput);
    EXPECT_EQ(alignmentFailure([&] { align(missingFile(5), "Hello", std::nullopt); }),
              Case::invalidInput);
    EXPECT_EQ(alignmentFailure([&] { align(missingFile(20.01), "Hello", "English"); }),
              Case::invalidInput);
    EXPECT_EQ(alignmentFailure([&] { align(missingFile(std::nan("")), "Hello", "English"); }),
              Case::invalidInput);
    EXPECT_EQ(alignmentFailure([&] { align(missingFile(5), "?! ...", "English"); }),
              Case::invalidInput);
    // Past the text checks the file is read: its absence is the reader's error.
    EXPECT_ANY_THROW(align(missingFile(5), "Hello", "English"));
    // A file longer than 20 s is refused even when its recorded duration says 20 s.
    EXPECT_EQ(alignmentFailure([&] { align(audioFile(320001, 20), "Hello", "English"); }),
              Case::invalidInput);
    EXPECT_EQ(loads, 0);
}

TEST_F(QwenMeetingWordAlignerTest, AFailedLoadGivesTheLeaseBackAndIsTriedAgain) {
    const CapturedAudioArtifact audio = audioFile(320000, 20); // exactly 20 s passes
    EXPECT_THROW(align(audio, "Hello, world!", "english"), LoaderReached);
    waitForIdleRuntime();
    EXPECT_EQ(cache.clears, 1);      // released with the cache cleared
    EXPECT_EQ(cache.limit, 1 << 30); // and the limit it found restored
    EXPECT_THROW(align(audio, "Hello, world!", "english"),
                 LoaderReached); // no back-off, no leaked lease
    EXPECT_EQ(loads, 2);
    waitForIdleRuntime();
    EXPECT_EQ(cache.clears, 2);
    // Nothing was loaded, so a release does not even ask for the runtime.
    blockingWait(aligner.releaseResources());
    waitForIdleRuntime();
    EXPECT_EQ(cache.clears, 2);
}

// The whole road with a tiny aligner loaded through the real loader: every class scores alike,
// so every word is predicted at 0 and the tokens are raised to the minimum length.
TEST_F(QwenMeetingWordAlignerTest, AlignsWithTheModelItLoadsOnceAndReleases) {
    const testing::TinyAlignerFolder model(tensor::zeros({testing::tinyAlignerClasses, 64}));
    std::atomic<int> realLoads{0};
    QwenMeetingWordAligner real(
        model.folder.path(), coordinator, *files, [&](const std::filesystem::path& folder) {
            ++realLoads;
            ::testing::internal::CaptureStdout();
            auto loaded = QwenForcedAligner::load(folder, testing::tinyAlignerConfiguration());
            (void)::testing::internal::GetCapturedStdout();
            return loaded;
        });
    const CapturedAudioArtifact audio = audioFile(16000, 1);
    const std::string text = "Hello, world!";
    const auto tokens = blockingWait(real.align(audio, text, "English"));
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], (TranscriptToken{"Hello, ", 0, 0.08, 0}));
    EXPECT_EQ(tokens[1], (TranscriptToken{"world!", 0, 0.08, 0}));
    EXPECT_EQ(tokens[0].text + tokens[1].text, text);
    waitForIdleRuntime();
    EXPECT_EQ(cache.clears, 0); // a successful alignment keeps the buffer cache

    (void)blockingWait(real.align(audio, "don't go", "english"));
    EXPECT_EQ(realLoads, 1);
    blockingWait(real.releaseResources());
    (void)blockingWait(real.align(audio, "go", "english"));
    EXPECT_EQ(realLoads, 2);
    blockingWait(real.releaseResources());
}

// The runtime is busy with someone else's lease while the alignment waits for its own; the
// alignment is cancelled meanwhile. When its lease is granted it gives it straight back, with
// the cache cleared, and ends with the cancellation error, without loading anything.
TEST_F(QwenMeetingWordAlignerTest, CancellationAfterTheLeaseIsGrantedGivesItBackCleared) {
    testing::NotifyingExecutor runtime;
    MLXRuntimeCoordinator busy(runtime, cache, memory);
    QwenMeetingWordAligner waiting(folder / "aligner", busy, *files,
                                   [this](const std::filesystem::path&) {
                                       ++loads;
                                       throw LoaderReached();
                                       return std::unique_ptr<QwenForcedAligner>();
                                   });
    auto holder = spawn(runtime, busy.acquire(MLXRuntimeCoordinator::Priority::speech,
                                              MLXRuntimeCoordinator::CachePolicy::inherit));
    runtime.runUntilIdle();
    ASSERT_TRUE(holder.isDone());

    auto alignment =
        spawn(sharedThreadPool(), waiting.align(audioFile(16000, 1), "Hello", "English"));
    // The alignment has read its audio and asked for the runtime once a job reaches it.
    ASSERT_TRUE(runtime.waitForJob());
    runtime.runUntilIdle();
    alignment.cancel();

    busy.release(holder.result(), false);
    runtime.runUntilIdle();
    EXPECT_THROW(blockingWait(alignment), CancellationError);
    // The lease handed back clears the cache on the runtime.
    EXPECT_TRUE(runtime.runUntil([&] { return cache.clears == 1; }));
    EXPECT_EQ(cache.clears, 1);
    EXPECT_EQ(cache.limit, 1 << 30);
    EXPECT_EQ(loads, 0);
}

TEST(QwenMeetingWordAlignerValidationTest, TokensAreCheckedRaisedAndCapped) {
    const std::vector<TranscriptLexicalUnit> three = {
        {"Hello, ", "Hello"}, {"big ", "big"}, {"world!", "world"}};
    const auto tokens =
        QwenMeetingWordAligner::validated({{0, 0}, {0.4, 0.9}, {0.96, 1.05}}, three, 1.0);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0], (TranscriptToken{"Hello, ", 0, 0.08, 0})); // raised to the minimum length
    EXPECT_EQ(tokens[1], (TranscriptToken{"big ", 0.4, 0.9, 0}));
    EXPECT_EQ(tokens[2], (TranscriptToken{"world!", 0.96, 1.0, 0})); // capped at the audio's end

    struct Refusal {
        const char* name;
        std::vector<Prediction> predictions;
        double duration;
        Case expected;
        std::int64_t index = -1;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Refusal refusals[] = {
        {"fewer predictions than units", {{0, 1}, {1, 2}}, 5, Case::invalidInput},
        {"no duration", {{0, 1}, {1, 2}, {2, 3}}, 0, Case::invalidInput},
        {"duration not a number", {{0, 1}, {1, 2}, {2, 3}}, nan, Case::invalidInput},
        {"a start before the previous start",
         {{0, 1}, {1, 2}, {0.9, 3}},
         5,
         Case::invalidTiming,
         2},
        {"a negative start", {{-0.08, 1}, {1, 2}, {2, 3}}, 5, Case::invalidTiming, 0},
        {"an end before its start", {{0, 1}, {1.5, 1.4}, {2, 3}}, 5, Case::invalidTiming, 1},
        {"a start at the end of the audio", {{0, 1}, {1, 2}, {5, 5}}, 5, Case::invalidTiming, 2},
        {"an end past the audio and its tolerance",
         {{0, 1}, {1, 2}, {2, 5.09}},
         5,
         Case::invalidTiming,
         2},
        {"a start not a number", {{0, 1}, {nan, 2}, {2, 3}}, 5, Case::invalidTiming, 1},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        try {
            QwenMeetingWordAligner::validated(r.predictions, three, r.duration);
            ADD_FAILURE() << "accepted";
        } catch (const QwenAlignmentError& error) {
            EXPECT_EQ(error.errorCase(), r.expected);
            if (r.expected == Case::invalidTiming) {
                EXPECT_EQ(error.index(), r.index);
            }
        }
    }
    // An end within the tolerance past the audio is accepted and capped.
    EXPECT_DOUBLE_EQ(
        QwenMeetingWordAligner::validated({{0, 1}, {1, 2}, {2, 5.08}}, three, 5).back().endTime,
        5.0);
}

TEST(QwenMeetingWordAlignerValidationTest, AtMostTwoCollapsedWordsInARow) {
    const std::vector<TranscriptLexicalUnit> units(5, TranscriptLexicalUnit{"a ", "a"});
    // Two words collapse onto the first start, then the run is broken and two more may follow.
    const auto tokens =
        QwenMeetingWordAligner::validated({{1, 2}, {1, 1}, {1, 1}, {1.5, 2}, {1.5, 1.5}}, units, 3);
    ASSERT_EQ(tokens.size(), 5u);
    for (std::size_t i = 1; i < tokens.size(); ++i)
        EXPECT_GE(tokens[i].startTime, tokens[i - 1].startTime);
    EXPECT_DOUBLE_EQ(tokens[2].endTime, 1.08);

    try {
        QwenMeetingWordAligner::validated({{1, 2}, {1, 1}, {1, 1}, {1, 1}, {2, 3}}, units, 3);
        ADD_FAILURE() << "a third collapsed word was accepted";
    } catch (const QwenAlignmentError& error) {
        EXPECT_EQ(error.errorCase(), Case::invalidInput);
    }
}

} // namespace
} // namespace vell
