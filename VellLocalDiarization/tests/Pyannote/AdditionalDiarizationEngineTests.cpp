#include "VellLocalDiarization/Pyannote/AdditionalDiarizationEngine.hpp"

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellLocalDiarization/Catalog/LocalDiarizationCatalog.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

using platform::testing::FakeSpeechEngine;

struct Fixture {
    ManualExecutor executor;
    FakeSpeechEngine speech;
    std::vector<std::string> messages;
    std::unique_ptr<AdditionalDiarizationEngine> engine;

    explicit Fixture(DiarizationBackend backend = DiarizationBackend::pyannoteOffline) {
        engine = std::make_unique<AdditionalDiarizationEngine>(
            *LocalDiarizationCatalog::descriptor(DiarizationModelIDs::pyannoteOffline), backend,
            "/models/diarization/pyannote",
            AdditionalDiarizationEngine::Environment{speech, executor});
    }
    ~Fixture() { run(engine->releaseResources()); }

    ModelPreparationProgressHandler recorder() {
        return [this](const ModelPreparationProgress& p) { messages.push_back(p.message); };
    }
    template <class T> TaskHandle<T> start(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        return handle;
    }
    template <class T> T run(Task<T> task) { return start(std::move(task)).result(); }
    std::vector<SpeakerTurn> diarize() {
        CapturedAudioArtifact audio;
        audio.fileURL = URL::fileURL("/recordings/call.wav");
        return run(engine->diarize(DiarizationRequest{audio}, recorder()));
    }
};

TEST(AdditionalDiarizationEngine, TurnsFromSegments) {
    Fixture f;
    f.speech.offlineSegments = {
        {"S2", 1.0F, 2.0F}, {"S1", 1.0F, 1.5F}, {"S1", 1.0F, 3.0F},
        {"S3", 2.0F, 2.0F}, {"S4", 3.0F, 2.5F}, {"S0", 0.5F, 90.0F},
    };
    const auto turns = f.diarize();
    EXPECT_EQ(turns, (std::vector<SpeakerTurn>{
                         {"S0", 0.5, 90}, {"S1", 1, 1.5}, {"S1", 1, 3}, {"S2", 1, 2}}));
    EXPECT_EQ(f.messages,
              (std::vector<std::string>{"Checking Pyannote Offline", "Loading offline diarization",
                                        "Speaker model ready", "Separating speakers"}));
    ASSERT_EQ(f.speech.offlineLoads.size(), 1U);
    EXPECT_EQ(f.speech.offlineLoads[0], std::filesystem::path("/models/diarization"));

    f.messages.clear();
    f.speech.offlineSegments.clear();
    EXPECT_TRUE(f.diarize().empty());
    EXPECT_EQ(f.messages, (std::vector<std::string>{"Separating speakers"}));

    f.run(f.engine->releaseResources());
    EXPECT_EQ(f.run(f.engine->readiness()), EngineReadiness::notPrepared());
    f.diarize();
    EXPECT_EQ(f.speech.offlineLoads.size(), 2U);
}

TEST(AdditionalDiarizationEngine, FailureRoads) {
    struct Case {
        std::string name;
        DiarizationBackend backend;
        std::function<void(FakeSpeechEngine&)> arrange;
        std::string readinessMessage; // empty: readiness stays ready
        std::optional<DiagnosticCause::Reason> cause;
    };
    const std::vector<Case> cases = {
        {"sortformerRefused", DiarizationBackend::sortformer, nullptr,
         "The selected model is unavailable: Sortformer is not available until Vell One has a "
         "verified install manifest.",
         DiagnosticCause::Reason::expectedOutcome},
        {"streamingRefused", DiarizationBackend::pyannoteStreaming, nullptr,
         "The selected model is unavailable: Streaming diarization is not available until Vell "
         "One has a verified install manifest.",
         DiagnosticCause::Reason::expectedOutcome},
        {"modelsMissing", DiarizationBackend::pyannoteOffline,
         [](auto& s) {
             s.offlineLoadError = std::make_exception_ptr(OfflineDiarizationError(
                 OfflineDiarizationFailure::modelNotLoaded, "Models missing."));
         },
         "Models missing.", std::nullopt},
        {"processingFails", DiarizationBackend::pyannoteOffline,
         [](auto& s) {
             s.offlineProcessError = std::make_exception_ptr(OfflineDiarizationError(
                 OfflineDiarizationFailure::processingFailed, "Unreadable file."));
         },
         "", std::nullopt},
    };
    for (const Case& c : cases) {
        Fixture f(c.backend);
        if (c.arrange) {
            c.arrange(f.speech);
        }
        CapturedAudioArtifact audio;
        auto handle = f.start(f.engine->diarize(DiarizationRequest{audio}, f.recorder()));
        try {
            handle.result();
            ADD_FAILURE() << c.name;
        } catch (const VellError& error) {
            EXPECT_EQ(error.cause(), DiagnosticCause::plain(*c.cause)) << c.name;
        } catch (const OfflineDiarizationError&) {
            EXPECT_FALSE(c.cause.has_value()) << c.name;
        }
        const EngineReadiness readiness = f.run(f.engine->readiness());
        if (c.readinessMessage.empty()) {
            EXPECT_EQ(readiness, EngineReadiness::ready()) << c.name;
        } else {
            EXPECT_EQ(readiness, EngineReadiness::failed(c.readinessMessage)) << c.name;
        }
    }
}

} // namespace
} // namespace vell
