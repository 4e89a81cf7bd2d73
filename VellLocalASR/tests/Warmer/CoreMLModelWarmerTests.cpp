#include "VellLocalASR/Warmer/CoreMLModelWarmer.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Models/ModelStoreError.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellLocalASR/Warmer/CoreMLComputeUnits.hpp"
#include "VellPlatform/SpeechEngine/LinuxSpeechEngine.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vell {
namespace {

using platform::ComputeUnits;

struct Fixture {
    testing::TemporaryFolder folder;
    ManualExecutor executor;
    ManualClock clock;
    platform::testing::FakeSpeechEngine speech;
    std::vector<std::pair<std::string, std::string>> events;

    void bundle(const std::string& path) {
        std::filesystem::create_directories(folder.path() / path);
    }
    std::exception_ptr warm(platform::SpeechEngine& engine, std::vector<WarmableModel> models) {
        CoreMLModelWarmer warmer(
            [this](const std::string& kind, const std::string& detail) {
                events.emplace_back(kind, detail);
            },
            engine, clock);
        ModelManifest manifest;
        manifest.modelID = "vell.parakeet-tdt-0.6b-v3";
        manifest.warmableModels = std::move(models);
        auto handle = spawn(
            executor, warmer.warm(URL::fileURL(folder.path().string(), true), std::move(manifest)));
        executor.runUntilIdle();
        EXPECT_TRUE(handle.isDone());
        try {
            handle.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

ModelStoreError::Payload payloadOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ModelStoreError& e) {
        return e.payload();
    }
}

TEST(CoreMLModelWarmer, LoadsEachBundleOnceUntilTheFirstFailure) {
    Fixture f;
    f.bundle("Encoder.mlmodelc");
    f.bundle("Joint.mlmodelc");
    // The second of three is missing: the first is loaded, the third never touched.
    const auto error = f.warm(f.speech, {{"Encoder.mlmodelc", ComputeUnitsPolicy::all},
                                         {"Decoder.mlmodelc", ComputeUnitsPolicy::cpuOnly},
                                         {"Joint.mlmodelc", ComputeUnitsPolicy::cpuOnly}});
    EXPECT_EQ(payloadOf(error),
              ModelStoreError::Payload(ModelStoreError::IncompleteInstall{{"Decoder.mlmodelc"}}));
    ASSERT_EQ(f.speech.compiledLoads.size(), 1U);
    EXPECT_EQ(f.speech.compiledLoads[0].second, ComputeUnits::all);
    EXPECT_EQ(f.events,
              (std::vector<std::pair<std::string, std::string>>{
                  {"warm_model_ready",
                   "model=vell.parakeet-tdt-0.6b-v3 bundle=Encoder.mlmodelc units=all ms=0"}}));
}

TEST(CoreMLModelWarmer, FailureRoads) {
    struct Case {
        std::string name;
        std::string path;
        bool present;
        std::exception_ptr loadError;
        ModelStoreError::Payload expected;
        std::vector<std::string> events;
    };
    const auto osStatus = std::make_exception_ptr(
        PlatformError(std::string(PlatformError::osStatusDomain), -4, "load failed"));
    const std::vector<Case> cases = {
        {"loadFails",
         "Encoder.mlmodelc",
         true,
         osStatus,
         ModelStoreError::CoreMLLoad{
             "osStatus", "cpuAndNeuralEngine",
             causeAtStage(DiagnosticCause::Reason::coreMLLoadFailed, osStatus)},
         {"warm_model_failed"}},
        // A path that would leave the install folder is never followed.
        {"escapesTheFolder",
         "../outside.mlmodelc",
         false,
         nullptr,
         ModelStoreError::IncompleteInstall{{"../outside.mlmodelc"}},
         {}},
        {"absolutePath",
         "/etc/passwd",
         false,
         nullptr,
         ModelStoreError::IncompleteInstall{{"/etc/passwd"}},
         {}},
    };
    for (const Case& c : cases) {
        Fixture f;
        if (c.present) {
            f.bundle(c.path);
        }
        std::filesystem::create_directories(f.folder.path().parent_path() / "outside.mlmodelc");
        if (c.loadError) {
            f.speech.compiledLoadErrors[c.path] = c.loadError;
        }
        const auto error = f.warm(f.speech, {{c.path, ComputeUnitsPolicy::cpuAndNeuralEngine}});
        EXPECT_EQ(payloadOf(error), c.expected) << c.name;
        std::vector<std::string> kinds;
        for (const auto& event : f.events) {
            kinds.push_back(event.first);
        }
        EXPECT_EQ(kinds, c.events) << c.name;
        std::filesystem::remove_all(f.folder.path().parent_path() / "outside.mlmodelc");
    }
}

TEST(CoreMLModelWarmer, LinuxCannotLoadCompiledBundles) {
    Fixture f;
    f.bundle("Encoder.mlmodelc");
    platform::LinuxSpeechEngine linuxEngine;
    const auto error = f.warm(linuxEngine, {{"Encoder.mlmodelc", ComputeUnitsPolicy::all}});
    const ModelStoreError::Payload payload = payloadOf(error);
    const auto* load = std::get_if<ModelStoreError::CoreMLLoad>(&payload);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->computeUnits, "all");
    ASSERT_EQ(f.events.size(), 1U);
    EXPECT_EQ(f.events[0].second,
              "model=vell.parakeet-tdt-0.6b-v3 bundle=Encoder.mlmodelc units=all class=coreMLLoad");
}

TEST(CoreMLComputeUnits, PolicyPerModel) {
    struct Case {
        std::string_view id;
        ComputeUnitsPolicy policy;
        ComputeUnits units;
    };
    for (const Case& c : std::vector<Case>{
             {ASRModelIDs::parakeetJapanese, ComputeUnitsPolicy::cpuAndNeuralEngine,
              ComputeUnits::cpuAndNeuralEngine},
             {DiarizationModelIDs::lsEENDDihard3, ComputeUnitsPolicy::cpuOnly,
              ComputeUnits::cpuOnly},
             {DiarizationModelIDs::pyannoteStreaming, ComputeUnitsPolicy::all, ComputeUnits::all},
             {VADModelIDs::sileroV6, ComputeUnitsPolicy::cpuAndNeuralEngine,
              ComputeUnits::cpuAndNeuralEngine},
         }) {
        EXPECT_EQ(CoreMLComputeUnits::policy(c.id), c.policy) << c.id;
        EXPECT_EQ(CoreMLComputeUnits::mlComputeUnits(c.id), c.units) << c.id;
    }
}

} // namespace
} // namespace vell
