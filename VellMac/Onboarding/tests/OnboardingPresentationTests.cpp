#include "VellMac/Onboarding/AppOnboardingServices.hpp"
#include "VellMac/Onboarding/OnboardingPresentation.hpp"
#include "VellMac/Onboarding/tests/FakeOnboardingServices.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Models/ModelIDs.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::onboardingDescriptor;

ModelRecommendation recommendation(std::string_view id, std::string name,
                                   std::optional<std::string> unavailable = {}) {
    ModelRecommendation entry;
    entry.descriptor =
        onboardingDescriptor(std::string(id), std::move(name), {"English"}, 600'000'000);
    if (unavailable) {
        entry.ineligibility = ModelRecommendation::Ineligibility::unsupported(*unavailable);
    }
    return entry;
}

TEST(OnboardingPresentationTest, optionsFollowThePickerOrderAndKeepTheRestInRankOrder) {
    const std::vector<ModelRecommendation> ranked = {
        recommendation(ASRModelIDs::qwen3ASRInt8, "Qwen3 ASR"),
        recommendation(ASRModelIDs::parakeetJapanese, "Parakeet Japanese", "Needs macOS 26"),
        recommendation(ASRModelIDs::cohereTranscribeMLX5Bit, "Cohere Transcribe"),
        recommendation(ASRModelIDs::parakeetTDTCTC110M, "Parakeet Small"),
    };
    std::vector<std::string> ids;
    for (const auto& option : onboardingModelOptions(ranked)) {
        ids.push_back(option.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{std::string(ASRModelIDs::parakeetTDTCTC110M),
                                             std::string(ASRModelIDs::parakeetJapanese),
                                             std::string(ASRModelIDs::qwen3ASRInt8),
                                             std::string(ASRModelIDs::cohereTranscribeMLX5Bit)}));
    const auto options = onboardingModelOptions(ranked);
    EXPECT_EQ(options[1].unavailableReason, "Needs macOS 26");
    EXPECT_EQ(options[2].title, "Qwen3 ASR");
    EXPECT_EQ(options[2].groupTitle, "Qwen3");
    EXPECT_EQ(options[2].subtitle, "Local transcription.");
    EXPECT_TRUE(onboardingModelOptions({}).empty());

    auto advised = ranked;
    advised[0].advisory = "Large download";
    const auto detail = onboardingModelDetail(advised, std::string(ASRModelIDs::qwen3ASRInt8));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->detail, "Local transcription. Large download");
    EXPECT_EQ(detail->size, "600.0 MB");
    EXPECT_EQ(detail->steps, 10);
    EXPECT_EQ(onboardingModelOptions(advised)[2].subtitle, "Large download");
    EXPECT_FALSE(onboardingModelDetail(advised, "missing"));
}

TEST(OnboardingPresentationTest, downloadStripLayer) {
    const auto summary = [](PreparationSummary::Kind kind) {
        PreparationSummary s;
        s.kind = kind;
        s.headline = "Downloading";
        return std::optional<PreparationSummary>(s);
    };
    using K = PreparationSummary::Kind;
    using S = DownloadStripShown;
    struct Case {
        std::optional<PreparationSummary> summary;
        bool ready;
        S shown;
    };
    const Case cases[] = {
        {std::nullopt, false, S::progress},
        {std::nullopt, true, S::ready},
        {summary(K::downloading), false, S::progress},
        {summary(K::verifying), false, S::progress},
        {summary(K::warming), false, S::progress},
        {summary(K::failed), false, S::failed},
        {summary(K::failed), true, S::ready},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(downloadStripShown(c.summary, c.ready), c.shown);
    }
}

TEST(OnboardingPresentationTest, primaryButtonCaptionAndFooterFollowTheSetup) {
    ManualExecutor main;
    testing::FakeOnboardingServices services;
    {
        auto model = OnboardingModel::make(main, std::make_shared<ManualClock>(), services);
        int finished = 0;
        const auto run = [&] { runOnboardingPrimaryAction(*model, [&] { ++finished; }); };
        EXPECT_EQ(onboardingPrimaryButton(*model),
                  (OnboardingPrimaryButton{"Download & continue", false}));
        run(); // the disabled button on the welcome step does nothing
        EXPECT_EQ(model->step.get(), OnboardingStep::welcome);
        model->getStarted();
        EXPECT_EQ(onboardingPrimaryButton(*model),
                  (OnboardingPrimaryButton{"Download & continue", true}));
        EXPECT_EQ(recommendedCaption(*model), "Recommended for English");
        model->selectedModelID = "platform-only";
        EXPECT_EQ(recommendedCaption(*model), std::nullopt);
        EXPECT_FALSE(onboardingPrimaryButton(*model).isEnabled);
        model->selectedModelID = "qwen3-asr-0.6b";
        run();
        EXPECT_EQ(onboardingPrimaryButton(*model), (OnboardingPrimaryButton{"Continue", true}));
        run();
        EXPECT_EQ(onboardingPrimaryButton(*model),
                  (OnboardingPrimaryButton{"Open Vell One", false}));
        services.setSystemEvents(SystemEventsPermissionState::notDetermined);
        EXPECT_EQ(permissionsFooter(*model).size(), 2u); // accessibility off, automation to ask
        services.setInstalled("qwen3-asr-0.6b");
        EXPECT_TRUE(onboardingPrimaryButton(*model).isEnabled);
        services.setPermissions({MicrophonePermissionState::authorized, true, false});
        services.setSystemEvents(SystemEventsPermissionState::granted);
        EXPECT_TRUE(permissionsFooter(*model).empty());
        services.setSystemEvents(SystemEventsPermissionState::unavailable);
        EXPECT_FALSE(showsAutomationRow(*model));
        EXPECT_TRUE(permissionsFooter(*model).empty());
        services.setSystemEvents(SystemEventsPermissionState::granted);
        run();
        EXPECT_EQ(finished, 1);
    }
    main.runUntilIdle();
}

} // namespace
} // namespace vell

namespace vell {
namespace {

TEST(OnboardingLocaleTest, preferredLocalesComeFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> locales;
    };
    const Case cases[] = {
        {{}, {}},
        {{{"LANG", "de_DE.UTF-8"}}, {"de_DE"}},
        {{{"LANG", "C.UTF-8"}}, {}},
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "fr_FR@euro"}}, {"fr_FR"}},
        {{{"LANGUAGE", "ja:en_GB::C"}, {"LANG", "de_DE.UTF-8"}}, {"ja", "en_GB"}},
        {{{"LANGUAGE", ""}, {"LC_MESSAGES", "es_ES.UTF-8"}}, {"es_ES"}},
    };
    for (const auto& c : cases) {
        const auto locales = preferredLocaleIdentifiersFromEnvironment([&](const char* name) {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(locales, c.locales);
    }
}

} // namespace
} // namespace vell
