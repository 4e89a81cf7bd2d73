#include "VellLocalASR/VoiceActivity/SileroVADEngine.hpp"

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using platform::testing::FakeSpeechEngine;

struct Fixture {
    ManualExecutor executor;
    FakeSpeechEngine speech;
    std::unique_ptr<SileroVADEngine> engine = std::make_unique<SileroVADEngine>(
        "/models/silero/silero-vad.mlmodelc", ComputeUnitsPolicy::cpuOnly,
        SileroVADEngine::Environment{speech, executor, executor});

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
};

template <class T> std::exception_ptr failureOf(const TaskHandle<T>& handle) {
    try {
        handle.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(SileroVADEngine, ConcurrentCallersShareOneLoadAndRepairStartsOver) {
    Fixture f;
    f.speech.vadGate = OneShot<void>();
    std::vector<std::string> first;
    std::vector<std::string> second;
    auto a = f.start(f.engine->prepare([&](const auto& p) { first.push_back(p.message); }));
    auto b = f.start(f.engine->prepare([&](const auto& p) { second.push_back(p.message); }));
    EXPECT_EQ(f.speech.vadLoads.size(), 1U);
    // A repair while loading cancels that load and loads anew.
    f.speech.vadGate.reset();
    auto repaired = f.start(f.engine->repair(nullptr));
    EXPECT_TRUE(isCancellation(failureOf(a)));
    EXPECT_TRUE(isCancellation(failureOf(b)));
    EXPECT_EQ(failureOf(repaired), nullptr);
    EXPECT_EQ(f.speech.vadLoads.size(), 2U);
    EXPECT_EQ(f.speech.vadLoads[1].second, platform::ComputeUnits::cpuOnly);
    EXPECT_EQ(first, (std::vector<std::string>{"Checking Silero VAD files"}));
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(f.run(f.engine->readiness()), EngineReadiness::ready());

    // Shared without a repair: one load, only the starter hears progress.
    Fixture g;
    g.speech.vadGate = OneShot<void>();
    first.clear();
    second.clear();
    auto c = g.start(g.engine->prepare([&](const auto& p) { first.push_back(p.message); }));
    auto d = g.start(g.engine->prepare([&](const auto& p) { second.push_back(p.message); }));
    g.speech.vadGate->resolve();
    g.executor.runUntilIdle();
    EXPECT_EQ(failureOf(c), nullptr);
    EXPECT_EQ(failureOf(d), nullptr);
    EXPECT_EQ(g.speech.vadLoads.size(), 1U);
    EXPECT_EQ(first, (std::vector<std::string>{"Checking Silero VAD files", "Silero VAD ready"}));
    EXPECT_TRUE(second.empty());
}

TEST(SileroVADEngine, FailedLoadMarksReadiness) {
    Fixture f;
    f.speech.vadLoadError = std::make_exception_ptr(
        VoiceActivityError(VoiceActivityFailure::modelLoadingFailed, "Model missing."));
    auto analyzed = f.start(f.engine->analyze(CapturedAudioArtifact{}));
    EXPECT_THROW(std::rethrow_exception(failureOf(analyzed)), VoiceActivityError);
    EXPECT_EQ(f.run(f.engine->readiness()), EngineReadiness::failed("Model missing."));
}

TEST(SileroVADEngine, AnalyzesWholeRecordings) {
    struct Case {
        std::vector<platform::VoiceActivityFrame> frames;
        VoiceActivityResult expected;
    };
    for (const Case& c : std::vector<Case>{
             {{}, {false, 0, 0}},
             {{{0.9F, true}, {0.95F, true}}, {true, 1.0, 0.95F}},
             {{{0.2F, false}, {0.9F, true}, {0.5F, false}, {0.1F, false}}, {true, 0.25, 0.9F}},
             {{{0.2F, false}, {0.84F, false}}, {false, 0, 0.84F}},
         }) {
        Fixture f;
        f.speech.fileFrames = c.frames;
        CapturedAudioArtifact audio;
        audio.fileURL = URL::fileURL("/recordings/take.wav");
        const VoiceActivityResult result = f.run(f.engine->analyze(audio));
        EXPECT_EQ(result.containsSpeech, c.expected.containsSpeech);
        EXPECT_DOUBLE_EQ(result.voicedFraction, c.expected.voicedFraction);
        EXPECT_FLOAT_EQ(result.peakLevel, c.expected.peakLevel);
        EXPECT_EQ(f.speech.analyzedFiles.back(), "/recordings/take.wav");
    }
}

TEST(SileroVADEngine, SessionsCheckTheirSettingsAndFrames) {
    Fixture f;
    SpeechChunkingConfiguration invalid = SileroVADEngine::defaultConfiguration();
    invalid.speechPadding = 0.2;
    auto refused = f.start(f.engine->makeSession(invalid));
    try {
        std::rethrow_exception(failureOf(refused));
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "Speech boundary settings are invalid.");
        EXPECT_EQ(error.cause(),
                  DiagnosticCause::plain(DiagnosticCause::Reason::modelConfigurationInvalid));
    }
    // Refused before any preparation.
    EXPECT_TRUE(f.speech.vadLoads.empty());
    EXPECT_EQ(f.run(f.engine->readiness()), EngineReadiness::notPrepared());

    auto session = f.run(f.engine->makeSession());
    EXPECT_EQ(session->speechEndConfirmationSampleCount(), 12000);
    SpeechChunkingConfiguration slower = SileroVADEngine::defaultConfiguration();
    slower.pauseConfirmationDuration = 0.7501;
    EXPECT_EQ(f.run(f.engine->makeSession(slower))->speechEndConfirmationSampleCount(), 12002);

    for (std::size_t size : {4095U, 4097U}) {
        auto wrong = f.start(session->process(std::vector<float>(size)));
        try {
            std::rethrow_exception(failureOf(wrong));
        } catch (const VellError& error) {
            EXPECT_EQ(error.errorCase(), VellError::Case::meetingCaptureFailure);
            EXPECT_EQ(error.detail(), "Silero VAD requires exactly 4096 samples per frame.");
        }
    }
    // The refused frames left the state alone: speech starts at 0 on the first real frame.
    f.speech.frameProbabilities = {0.9F, 0.1F, 0.1F, 0.1F, 0.1F};
    std::vector<StreamingVoiceActivityResult> results;
    for (int i = 0; i < 5; ++i) {
        results.push_back(f.run(session->process(std::vector<float>(4096))));
    }
    EXPECT_EQ(results[0].boundary, VoiceActivityBoundary::speechStarted);
    EXPECT_EQ(results[0].sampleIndex, 0);
    EXPECT_EQ(results[4].boundary, VoiceActivityBoundary::speechEnded);
    EXPECT_EQ(results[4].sampleIndex, 4096 + 1600);
    EXPECT_EQ(results[2].sampleIndex, std::nullopt);
    EXPECT_EQ(f.speech.segmentations.back(),
              SileroVADEngine::segmentation(SileroVADEngine::defaultConfiguration()));
}

} // namespace
} // namespace vell
