#include "VellLocalDiarization/Nemotron/Nemotron3DiarizationEngine.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeAudioSampleRateConverter.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using platform::DiarizerChunkResult;
using platform::testing::FakeAudioSampleRateConverterFactory;
using platform::testing::FakeSpeechEngine;

struct Fixture {
    ManualExecutor executor;
    ManualClock clock;
    FakeSpeechEngine speech;
    FakeAudioSampleRateConverterFactory converters;
    std::unique_ptr<Nemotron3DiarizationEngine> engine;
    SessionID session{UUID::random()};
    Date origin{700'000'000};
    std::uint64_t sequence = 0;

    Fixture() {
        DiarizationModelDescriptor d;
        d.id = "vell.nemotron-3-diarization-fast32";
        d.displayName = "Nemotron 3 Diarization";
        engine = std::make_unique<Nemotron3DiarizationEngine>(
            d, "/models/nemotron",
            Nemotron3DiarizationEngine::Environment{speech, converters, executor, clock});
    }
    ~Fixture() { run(engine->releaseResources()); }

    template <class T> TaskHandle<T> start(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        return handle;
    }
    template <class T> T run(Task<T> task) {
        auto handle = start(std::move(task));
        EXPECT_TRUE(handle.isDone());
        return handle.result();
    }
    MeetingAudioFrame frame(double at, double rate, std::size_t count, float value = 0.5F) {
        return MeetingAudioFrame(
            session, MeetingAudioTrackKind::system, sequence++, origin.addingTimeInterval(at), rate,
            std::vector<float>(count, value), false, std::nullopt, MeetingAudioFrameEvent::samples);
    }
    FakeSpeechEngine::FakeNemotronDiarizer& stream() { return *speech.nemotronDiarizers.front(); }
    std::vector<std::size_t> fedSizes() {
        std::vector<std::size_t> sizes;
        for (const auto& block : stream().appended) {
            sizes.push_back(block.size());
        }
        return sizes;
    }
};

template <class T> std::exception_ptr failureOf(const TaskHandle<T>& handle) {
    try {
        handle.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::string detailOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VellError& e) {
        return e.detail();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
}

// A chunk result in which `slot` speaks for `frames` frames.
DiarizerChunkResult speaking(int slot, std::int64_t frames) {
    DiarizerChunkResult result{std::vector<float>(static_cast<std::size_t>(frames * 8), 0.0F),
                               frames, 8};
    for (std::int64_t f = 0; f < frames; ++f) {
        result.probabilities[static_cast<std::size_t>(f * 8 + slot)] = 0.9F;
    }
    return result;
}

TEST(Nemotron3DiarizationEngine, BuffersHalfASecondOfSourceAudio) {
    struct Case {
        double rate;
        std::size_t frameSamples;
        int frames;
        std::vector<std::size_t> fed; // 16 kHz blocks handed to the model
    };
    const std::vector<Case> cases = {
        {48000, 480, 49, {}},
        {48000, 480, 50, {8000}}, // the 50th frame flushes 24000 source samples
        {16000, 160, 50, {8000}},
        {16000, 160, 100, {8000, 8000}},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.run(f.engine->beginStreaming(f.session));
        for (int i = 0; i < c.frames; ++i) {
            f.run(f.engine->consume(f.frame(i * 0.01, c.rate, c.frameSamples)));
        }
        EXPECT_EQ(f.fedSizes(), c.fed) << c.rate << " x" << c.frames;
        // At 16 kHz the samples reach the model as they came, without a converter.
        if (c.rate == 16000) {
            EXPECT_TRUE(f.converters.madeFor.empty());
        }
    }
}

TEST(Nemotron3DiarizationEngine, GapsRateChangesAndInvalidRates) {
    {
        // 0.75 s after the audio placed so far: 12000 zeros, as 8000 (flushed with the 160
        // samples pending before them) and 4000.
        Fixture f;
        f.run(f.engine->beginStreaming(f.session));
        f.run(f.engine->consume(f.frame(0, 16000, 160)));
        f.run(f.engine->consume(f.frame(0.76, 16000, 160)));
        EXPECT_EQ(f.fedSizes(), (std::vector<std::size_t>{8160}));
        EXPECT_EQ(f.stream().appended[0][159], 0.5F);
        EXPECT_EQ(f.stream().appended[0][160], 0.0F);
        f.run(f.engine->finishStreaming(f.session));
        EXPECT_EQ(f.fedSizes(), (std::vector<std::size_t>{8160, 4160}));
        EXPECT_EQ(f.stream().appended[1][3999], 0.0F);
        EXPECT_EQ(f.stream().appended[1][4000], 0.5F);
    }
    {
        // A change of rate first feeds what is pending at the old rate.
        Fixture f;
        f.run(f.engine->beginStreaming(f.session));
        f.run(f.engine->consume(f.frame(0, 48000, 4800)));
        f.run(f.engine->consume(f.frame(0.1, 44100, 441)));
        EXPECT_EQ(f.fedSizes(), (std::vector<std::size_t>{1600}));
        EXPECT_EQ(f.converters.madeFor, (std::vector<double>{48000}));
        f.run(f.engine->finishStreaming(f.session));
        EXPECT_EQ(f.converters.madeFor, (std::vector<double>{48000, 44100}));
    }
    for (auto [rate, accepted] : std::vector<std::pair<double, bool>>{
             {7999, false}, {8000, true}, {384000, true}, {384000.5, false}, {0, false}}) {
        Fixture f;
        f.run(f.engine->beginStreaming(f.session));
        auto handle = f.start(f.engine->consume(f.frame(0, rate, 10)));
        if (accepted) {
            EXPECT_EQ(failureOf(handle), nullptr) << rate;
        } else {
            EXPECT_EQ(detailOf(failureOf(handle)), "Speaker audio sample rate is invalid.") << rate;
        }
    }
}

TEST(Nemotron3DiarizationEngine, StreamTurnsAndSettledDuration) {
    Fixture f;
    EXPECT_EQ(f.run(f.engine->settledDuration()), std::nullopt);
    f.run(f.engine->beginStreaming(f.session));
    // First flush: slot 3 starts speaking and is still young at the end of the chunk.
    f.stream().script = {{speaking(3, 10)}, {speaking(3, 15)}};
    for (int i = 0; i < 50; ++i) {
        f.run(f.engine->consume(f.frame(i * 0.01, 16000, 160)));
    }
    EXPECT_TRUE(f.run(f.engine->consume(f.frame(0.5, 16000, 10))).empty());
    EXPECT_EQ(f.run(f.engine->settledDuration()), 0.0);
    // Another session's finish leaves the stream open.
    EXPECT_TRUE(f.run(f.engine->finishStreaming(SessionID{UUID::random()})).empty());
    // The close feeds the short tail; the run still open becomes a turn of 0.25 s.
    const auto turns = f.run(f.engine->finishStreaming(f.session));
    EXPECT_EQ(turns, (std::vector<SpeakerTurn>{{"3", 0, 0.25}}));
    EXPECT_EQ(f.stream().finishes, 1);
    EXPECT_EQ(f.run(f.engine->settledDuration()), std::nullopt);
}

TEST(Nemotron3DiarizationEngine, SessionChecks) {
    Fixture f;
    auto noStream = f.start(f.engine->consume(f.frame(0, 16000, 160)));
    EXPECT_EQ(detailOf(failureOf(noStream)), "Speaker session is unavailable.");
    f.run(f.engine->beginStreaming(f.session));
    auto other = MeetingAudioFrame(SessionID{UUID::random()}, MeetingAudioTrackKind::system, 0,
                                   f.origin, 16000, std::vector<float>(160), false, std::nullopt,
                                   MeetingAudioFrameEvent::samples);
    EXPECT_EQ(detailOf(failureOf(f.start(f.engine->consume(other)))),
              "Speaker session is unavailable.");
    f.run(f.engine->releaseResources());
    EXPECT_EQ(detailOf(failureOf(f.start(f.engine->consume(f.frame(0, 16000, 160))))),
              "Speaker session is unavailable.");
    EXPECT_TRUE(f.run(f.engine->finishStreaming(f.session)).empty());
}

TEST(Nemotron3DiarizationEngine, BatchDiarizationReadsTheFileInBlocks) {
    Fixture f;
    f.run(f.engine->beginStreaming(f.session));
    f.stream().script = {{speaking(1, 30)}};
    for (int i = 0; i < 50; ++i) {
        f.run(f.engine->consume(f.frame(i * 0.01, 16000, 160)));
    }
    const auto settledBefore = f.run(f.engine->settledDuration());

    f.speech.sourceSampleCount = 12 * 16000;
    CapturedAudioArtifact audio;
    audio.fileURL = URL::fileURL("/recordings/talk.m4a");
    auto handle = f.start(f.engine->diarize(DiarizationRequest{audio}, nullptr));
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(failureOf(handle), nullptr);
    ASSERT_EQ(f.speech.nemotronDiarizers.size(), 2U);
    const auto& batch = *f.speech.nemotronDiarizers[1];
    std::vector<std::size_t> sizes;
    for (const auto& block : batch.appended) {
        sizes.push_back(block.size());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{80000, 80000, 32000}));
    EXPECT_EQ(batch.appended[1][0], 80000.0F);
    EXPECT_EQ(batch.finishes, 1);
    EXPECT_TRUE(f.speech.sourceCleaned);
    EXPECT_EQ(f.speech.sourcesOpened[0].second, 16000.0);
    // The open stream is untouched.
    EXPECT_EQ(f.run(f.engine->settledDuration()), settledBefore);
    EXPECT_EQ(f.stream().finishes, 0);
}

TEST(Nemotron3DiarizationEngine, WaitingForAnotherPreparation) {
    for (bool fails : {false, true}) {
        Fixture f;
        f.speech.nemotronGate = OneShot<void>();
        if (fails) {
            f.speech.nemotronLoadError = std::make_exception_ptr(
                NemotronDiarizerError(NemotronDiarizerFailure::modelLoadFailed, "No model."));
        }
        std::vector<ModelPreparationProgress> waiterProgress;
        auto starter = f.start(f.engine->prepare(nullptr));
        auto waiter = f.start(f.engine->prepare(
            [&](const ModelPreparationProgress& p) { waiterProgress.push_back(p); }));
        // A frame while the model loads finds no diarizer.
        auto early = f.start(f.engine->beginStreaming(f.session));
        f.clock.advance(0.1);
        f.executor.runUntilIdle();
        EXPECT_FALSE(waiter.isDone());
        f.speech.nemotronGate->resolve();
        f.executor.runUntilIdle();
        f.clock.advance(0.1);
        f.executor.runUntilIdle();
        f.clock.advance(0.1);
        f.executor.runUntilIdle();
        ASSERT_TRUE(starter.isDone() && waiter.isDone());
        EXPECT_EQ(f.speech.nemotronLoads.size(), 1U);
        if (fails) {
            EXPECT_THROW(starter.result(), NemotronDiarizerError);
            // The waiter turns the stored failure into the engine's own error.
            EXPECT_EQ(detailOf(failureOf(waiter)), "No model.");
            EXPECT_EQ(f.run(f.engine->readiness()), EngineReadiness::failed("No model."));
        } else {
            EXPECT_EQ(failureOf(waiter), nullptr);
            EXPECT_EQ(waiterProgress,
                      (std::vector<ModelPreparationProgress>{
                          {1.0, ModelPreparationPhase::ready, "Diarization model ready"}}));
            EXPECT_EQ(f.speech.nemotronLoads[0].modelFileName,
                      "monolithic/Nemotron3Diarizer_fast32.mlmodelc");
            EXPECT_EQ(f.speech.nemotronUnits[0], platform::ComputeUnits::all);
            EXPECT_EQ(f.engine->config().modelFileName,
                      "monolithic/Nemotron3Diarizer_fast32.mlmodelc");
        }
        f.clock.advance(1);
        f.executor.runUntilIdle();
        EXPECT_TRUE(early.isDone());
    }
}

} // namespace
} // namespace vell
