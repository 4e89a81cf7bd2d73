#include "VellLocalASR/Catalog/LocalASRModelCatalog.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(LocalASRModelCatalog, DescribesTheFiveParakeetModels) {
    const auto& list = LocalASRModelCatalog::descriptors();
    ASSERT_EQ(list.size(), 5U);
    std::vector<std::string> ids;
    for (const auto& d : list) {
        ids.push_back(d.id);
        EXPECT_EQ(d.runtime, "On-device \u00b7 Core ML/ANE");
        // This machine cannot load compiled model bundles: no screen offers these models.
        EXPECT_EQ(d.unavailableReason,
                  "This model is a compiled model bundle that cannot run on this system.");
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"vell.parakeet-tdt-0.6b-v2", "vell.parakeet-tdt-0.6b-v3",
                                        "vell.parakeet-ultra", "vell.parakeet-tdt-ctc-110m",
                                        "vell.parakeet-tdt-ja-0.6b"}));
    EXPECT_EQ(list[1].supportedLanguages->size(), 25U);
    EXPECT_EQ(list[1].supportedLanguages->front(), "Bulgarian");

    HostEnvironment capable;
    capable.loadsCompiledModelBundles = true;
    for (const auto& d : LocalASRModelCatalog::descriptors(capable)) {
        EXPECT_EQ(d.unavailableReason, std::nullopt);
    }
}

TEST(LocalASRModelCatalog, VocabularyStrategiesPerModel) {
    struct Case {
        std::string_view id;
        std::optional<VocabularyMechanism> preferred;
        std::vector<VocabularyMechanism> available;
    };
    const std::vector<Case> cases = {
        {ASRModelIDs::parakeetV2,
         VocabularyMechanism::decoderBiasing,
         {VocabularyMechanism::decoderBiasing, VocabularyMechanism::auxiliaryCTC}},
        {ASRModelIDs::parakeetV3,
         VocabularyMechanism::auxiliaryCTC,
         {VocabularyMechanism::auxiliaryCTC}},
        {ASRModelIDs::parakeetUltra,
         VocabularyMechanism::auxiliaryCTC,
         {VocabularyMechanism::auxiliaryCTC}},
        // The bundled head is listed for information only.
        {ASRModelIDs::parakeetTDTCTC110M,
         VocabularyMechanism::auxiliaryCTC,
         {VocabularyMechanism::auxiliaryCTC}},
        {ASRModelIDs::parakeetJapanese, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto d = LocalASRModelCatalog::descriptor(c.id);
        ASSERT_TRUE(d.has_value()) << c.id;
        const auto& capabilities = d->resolvedVocabularyCapabilities();
        EXPECT_EQ(capabilities.preferredMechanism, c.preferred) << c.id;
        std::vector<VocabularyMechanism> available;
        for (const auto& s : capabilities.availableStrategies()) {
            available.push_back(s.mechanism);
        }
        EXPECT_EQ(available, c.available) << c.id;
    }
}

TEST(LocalASRModelCatalog, MakesEnginesOnlyForItsModelsWithAFolder) {
    ManualExecutor executor;
    ManualClock clock;
    platform::testing::FakeSpeechEngine speech;
    const auto make = [&](std::string_view id, std::optional<std::filesystem::path> folder) {
        return LocalASRModelCatalog::makeEngine(id, folder, std::nullopt, std::nullopt,
                                                {speech, executor, executor, clock});
    };
    EXPECT_EQ(LocalASRModelCatalog::descriptor("vell.cohere-transcribe-mlx-5bit"), std::nullopt);
    EXPECT_EQ(LocalASRModelCatalog::descriptor(""), std::nullopt);
    EXPECT_EQ(make("vell.cohere-transcribe-mlx-5bit", "/m"), nullptr);
    EXPECT_EQ(make(ASRModelIDs::parakeetV2, std::nullopt), nullptr);
    auto engine = make(ASRModelIDs::parakeetJapanese, "/m");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->descriptor().displayName, "Parakeet Japanese");
    EXPECT_TRUE(speech.parakeetLoads.empty()); // nothing is loaded yet
}

} // namespace
} // namespace vell
