#include "VellLocalDiarization/LSEEND/LSEENDDiarizationEngine.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/SpeechEngine/LinuxSpeechEngine.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vell {
namespace {

using platform::DiarizerSegment;
using platform::testing::FakeSpeechEngine;
using Block = FakeSpeechEngine::FakeLSEENDDiarizer::Block;

DiarizationModelDescriptor lseend() {
    DiarizationModelDescriptor d;
    d.id = "vell.ls-eend-dihard3-100ms";
    d.displayName = "LS-EEND DIHARD3";
    d.maximumSpeakers = 10;
    d.isStreaming = true;
    return d;
}

struct Fixture {
    ManualExecutor executor;
    ManualClock clock;
    FakeSpeechEngine speech;
    platform::SpeechEngine* backend = &speech;
    std::unique_ptr<LSEENDDiarizationEngine> engine;
    SessionID session{UUID::random()};
    Date origin{700'000'000};

    Fixture() { engine = make(speech); }

    std::unique_ptr<LSEENDDiarizationEngine> make(platform::SpeechEngine& with) {
        return std::make_unique<LSEENDDiarizationEngine>(
            lseend(), "/models/lseend",
            LSEENDDiarizationEngine::Environment{with, executor, clock});
    }

    template <class T> TaskHandle<T> start(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle;
    }
    template <class T> T run(Task<T> task) { return start(std::move(task)).result(); }

    MeetingAudioFrame frame(double at, double rate, std::size_t count, SessionID id) {
        return MeetingAudioFrame(
            id, MeetingAudioTrackKind::system, 0, origin.addingTimeInterval(at), rate,
            std::vector<float>(count, 0.25F), false, std::nullopt, MeetingAudioFrameEvent::samples);
    }
    MeetingAudioFrame frame(double at, double rate, std::size_t count) {
        return frame(at, rate, count, session);
    }
    FakeSpeechEngine::FakeLSEENDDiarizer& diarizer() { return *speech.lseendDiarizers.back(); }

    ~Fixture() { run(engine->releaseResources()); }
};

template <class T> std::exception_ptr failureOf(const TaskHandle<T>& handle) {
    try {
        handle.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void expectModelUnavailable(const std::exception_ptr& error, const std::string& detail,
                            DiagnosticCause::Reason reason) {
    try {
        std::rethrow_exception(error);
    } catch (const VellError& e) {
        EXPECT_EQ(e.errorCase(), VellError::Case::modelUnavailable);
        EXPECT_EQ(e.detail(), detail);
        EXPECT_EQ(e.cause(), DiagnosticCause::plain(reason));
    } catch (...) {
        ADD_FAILURE() << "not a VellError";
    }
}

struct PlacedFrame {
    double at;
    double rate;
    std::size_t count;
};

struct PlacementCase {
    std::string name;
    std::vector<PlacedFrame> frames;
    std::vector<Block> fed; // what the diarizer was given, in order (count, rate, silent)
    double received;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, FeedsOneContinuousSignal) {
    Fixture f;
    f.run(f.engine->beginStreaming(f.session));
    for (const PlacedFrame& p : GetParam().frames) {
        f.run(f.engine->consume(f.frame(p.at, p.rate, p.count)));
    }
    const auto& blocks = f.diarizer().blocks;
    ASSERT_EQ(blocks.size(), GetParam().fed.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].count, GetParam().fed[i].count) << i;
        EXPECT_EQ(blocks[i].sampleRate, GetParam().fed[i].sampleRate) << i;
        EXPECT_EQ(blocks[i].silent, GetParam().fed[i].silent) << i;
    }
    EXPECT_NEAR(f.engine->receivedDuration(), GetParam().received, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Placement,
    ::testing::Values(
        PlacementCase{"firstFrameSetsTheOrigin", {{3.0, 16000, 160}}, {{160, 16000, false}}, 0.01},
        // 0.5 s gap at 48 kHz: 24000 zeros in blocks of 4096 and a last one of 3520.
        PlacementCase{"gapBecomesSilenceInBlocks",
                      {{0, 48000, 480}, {0.51, 48000, 480}},
                      {{480, 48000, false},
                       {4096, 48000, true},
                       {4096, 48000, true},
                       {4096, 48000, true},
                       {4096, 48000, true},
                       {4096, 48000, true},
                       {3520, 48000, true},
                       {480, 48000, false}},
                      0.52},
        PlacementCase{"overlapLosesItsHead",
                      {{0, 16000, 1600}, {0.09, 16000, 320}},
                      {{1600, 16000, false}, {160, 16000, false}},
                      0.11},
        // Wholly inside what was fed: an empty block, and nothing added.
        PlacementCase{"frameInsideFedAudioAddsNothing",
                      {{0, 16000, 1600}, {0.02, 16000, 160}},
                      {{1600, 16000, false}, {0, 16000, false}},
                      0.1},
        PlacementCase{"eachFrameAtItsOwnRate",
                      {{0, 48000, 4800}, {0.1, 16000, 1600}, {0.3, 44100, 441}},
                      {{4800, 48000, false},
                       {1600, 16000, false},
                       {4096, 44100, true},
                       {314, 44100, true},
                       {441, 44100, false}},
                      0.31}),
    [](const auto& info) { return info.param.name; });

TEST(LSEENDDiarizationEngine, RefusesFramesWithoutAUsableRate) {
    for (double rate : {0.0, -16000.0, std::nan(""), double(INFINITY)}) {
        Fixture f;
        f.run(f.engine->beginStreaming(f.session));
        f.run(f.engine->consume(f.frame(0, 16000, 160)));
        auto refused = f.start(f.engine->consume(f.frame(5, rate, 160)));
        expectModelUnavailable(failureOf(refused), "Speaker audio sample rate is invalid.",
                               DiagnosticCause::Reason::audioFormatInvalid);
        // Nothing was fed and the stream goes on.
        EXPECT_EQ(f.diarizer().blocks.size(), 1U) << rate;
        EXPECT_NEAR(f.engine->receivedDuration(), 0.01, 1e-9);
        f.run(f.engine->consume(f.frame(0.01, 16000, 160)));
        EXPECT_EQ(f.diarizer().blocks.size(), 2U);
    }
}

TEST(LSEENDDiarizationEngine, SessionChecks) {
    Fixture f;
    const SessionID other{UUID::random()};
    // No stream open.
    expectModelUnavailable(failureOf(f.start(f.engine->consume(f.frame(0, 16000, 160)))),
                           "The speaker session is unavailable.",
                           DiagnosticCause::Reason::speakerAnalysisFailed);
    f.run(f.engine->beginStreaming(f.session));
    EXPECT_EQ(f.diarizer().resets, 1);
    expectModelUnavailable(failureOf(f.start(f.engine->consume(f.frame(0, 16000, 160, other)))),
                           "The speaker session is unavailable.",
                           DiagnosticCause::Reason::speakerAnalysisFailed);
    EXPECT_TRUE(f.diarizer().blocks.empty());
    // Another session's finish returns nothing and leaves the stream open.
    EXPECT_TRUE(f.run(f.engine->finishStreaming(other)).empty());
    EXPECT_EQ(f.diarizer().finalizations, 0);
    f.diarizer().scripted = {{0, {DiarizerSegment{10, 10, 0.1F}}}};
    EXPECT_EQ(f.run(f.engine->consume(f.frame(0, 16000, 160))).size(), 1U);
    EXPECT_EQ(f.run(f.engine->finishStreaming(f.session)).size(), 1U);
    EXPECT_EQ(f.diarizer().finalizations, 1);
    // Closed now: a finish of the same session returns nothing.
    EXPECT_TRUE(f.run(f.engine->finishStreaming(f.session)).empty());
    // After a release, the stream fields remain but the diarizer is gone.
    f.run(f.engine->beginStreaming(f.session));
    f.run(f.engine->releaseResources());
    expectModelUnavailable(failureOf(f.start(f.engine->consume(f.frame(0, 16000, 160)))),
                           "The speaker session is unavailable.",
                           DiagnosticCause::Reason::speakerAnalysisFailed);
    EXPECT_TRUE(f.run(f.engine->finishStreaming(f.session)).empty());
    EXPECT_EQ(f.run(f.engine->settledDuration()), std::nullopt);
}

TEST(LSEENDDiarizationEngine, TurnsFromTheTimeline) {
    const platform::DiarizerTimeline timeline = {
        {2, {DiarizerSegment{10, 30, 0.1F}}},
        {10, {DiarizerSegment{10, 20, 0.1F}, DiarizerSegment{50, 50, 0.1F}}},
        {1, {DiarizerSegment{0, 5, 0.1F}}},
    };
    const auto batch = LSEENDDiarizationEngine::turns(timeline, true);
    std::vector<std::string> order;
    for (const auto& t : batch) {
        order.push_back(t.speakerID);
    }
    // Equal starts by identifier as text: "10" before "2"; the empty segment is dropped.
    EXPECT_EQ(order, (std::vector<std::string>{"1", "10", "2"}));
    EXPECT_EQ(batch[1].startTime, static_cast<double>(10.0F * 0.1F));
    EXPECT_EQ(LSEENDDiarizationEngine::turns(timeline, false).size(), 4U);

    Fixture f;
    f.run(f.engine->prepare(nullptr));
    f.diarizer().fileTimeline = timeline;
    CapturedAudioArtifact audio;
    audio.fileURL = URL::fileURL("/recordings/meeting.wav");
    std::vector<ModelPreparationProgress> progress;
    const auto turns = f.run(f.engine->diarize(
        DiarizationRequest{audio}, [&](const auto& value) { progress.push_back(value); }));
    EXPECT_EQ(turns, batch);
    EXPECT_EQ(f.diarizer().files, (std::vector<std::filesystem::path>{"/recordings/meeting.wav"}));
    EXPECT_EQ(progress,
              (std::vector<ModelPreparationProgress>{
                  {std::nullopt, ModelPreparationPhase::warming, "Identifying speakers locally"}}));
}

TEST(LSEENDDiarizationEngine, Preparation) {
    Fixture f;
    std::vector<ModelPreparationProgress> progress;
    const auto record = [&](const auto& value) { progress.push_back(value); };
    f.run(f.engine->prepare(record));
    f.run(f.engine->prepare(record));
    const ModelPreparationProgress ready{1.0, ModelPreparationPhase::ready,
                                         "Diarization model ready"};
    EXPECT_EQ(progress,
              (std::vector<ModelPreparationProgress>{
                  {std::nullopt, ModelPreparationPhase::checking, "Checking LS-EEND DIHARD3"},
                  ready,
                  ready}));
    ASSERT_EQ(f.speech.lseendLoads.size(), 1U);
    EXPECT_EQ(f.speech.lseendLoads[0].first,
              "/models/lseend/optimized/dih3/100ms/ls_eend_dih3_100ms.mlmodelc");
    EXPECT_EQ(f.speech.lseendLoads[0].second, platform::ComputeUnits::cpuOnly);

    // A failed load passes the speech engine's error on and is tried again next time.
    Fixture failing;
    failing.speech.lseendLoadError = std::make_exception_ptr(
        LSEENDDiarizerError(LSEENDDiarizerFailure::initializationFailed, "No model."));
    auto first = failing.start(failing.engine->prepare(nullptr));
    EXPECT_THROW(std::rethrow_exception(failureOf(first)), LSEENDDiarizerError);
    EXPECT_EQ(failing.run(failing.engine->readiness()), EngineReadiness::failed("No model."));
    failing.speech.lseendLoadError = nullptr;
    failing.run(failing.engine->prepare(nullptr));
    EXPECT_EQ(failing.run(failing.engine->readiness()), EngineReadiness::ready());
}

TEST(LSEENDDiarizationEngine, LinuxBackendRefusesTheCompiledModel) {
    Fixture f;
    platform::LinuxSpeechEngine linuxEngine;
    auto engine = f.make(linuxEngine);
    const std::string sentence =
        "This model is a compiled model bundle that cannot run on this system.";
    auto began = f.start(engine->beginStreaming(f.session));
    try {
        std::rethrow_exception(failureOf(began));
    } catch (const SpeechRecognizerError& error) {
        EXPECT_EQ(std::string(error.what()), sentence);
    }
    EXPECT_EQ(f.run(engine->readiness()), EngineReadiness::failed(sentence));
    f.run(engine->releaseResources());
}

} // namespace
} // namespace vell
