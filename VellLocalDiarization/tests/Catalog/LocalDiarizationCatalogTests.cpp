#include "VellLocalDiarization/Catalog/LocalDiarizationCatalog.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeAudioSampleRateConverter.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(LocalDiarizationCatalog, OffersThreeOfTheFiveModels) {
    EXPECT_EQ(LocalDiarizationCatalog::allDescriptors().size(), 5U);
    std::vector<std::string> names;
    std::vector<std::string> recommended;
    for (const auto& d : LocalDiarizationCatalog::descriptors()) {
        names.push_back(d.displayName);
        if (d.isRecommended.value_or(false)) {
            recommended.push_back(d.displayName);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Nemotron 3 Diarization", "LS-EEND DIHARD3",
                                               "Pyannote Offline"}));
    EXPECT_EQ(recommended, (std::vector<std::string>{"Nemotron 3 Diarization"}));
    EXPECT_EQ(LocalDiarizationCatalog::unavailableReason(HostEnvironment{}),
              "This model is a compiled model bundle that cannot run on this system.");
}

TEST(LocalDiarizationCatalog, MakesEnginesForOfferedModelsWithAFolder) {
    ManualExecutor executor;
    ManualClock clock;
    platform::testing::FakeSpeechEngine speech;
    platform::testing::FakeAudioSampleRateConverterFactory converters;
    const LocalDiarizationCatalog::Environment environment{speech, converters, executor, clock};
    struct Case {
        std::string_view id;
        bool withFolder;
        bool makes;
    };
    for (const Case& c : std::vector<Case>{
             {DiarizationModelIDs::sortformer, true, false},
             {DiarizationModelIDs::pyannoteStreaming, true, false},
             {"vell.unknown", true, false},
             {DiarizationModelIDs::nemotron3Fast32, false, false},
             {DiarizationModelIDs::nemotron3Fast32, true, true},
             {DiarizationModelIDs::lsEENDDihard3, true, true},
             {DiarizationModelIDs::pyannoteOffline, true, true},
         }) {
        auto engine = LocalDiarizationCatalog::makeEngine(
            c.id, c.withFolder ? std::optional<std::filesystem::path>("/m") : std::nullopt,
            environment);
        EXPECT_EQ(engine != nullptr, c.makes) << c.id;
        if (engine) {
            EXPECT_EQ(engine->descriptor().id, c.id);
            auto readiness = spawn(executor, engine->readiness());
            executor.runUntilIdle();
            EXPECT_EQ(readiness.result(), EngineReadiness::notPrepared());
        }
    }
    EXPECT_EQ(LocalDiarizationCatalog::descriptor(DiarizationModelIDs::sortformer), std::nullopt);
}

} // namespace
} // namespace vell
