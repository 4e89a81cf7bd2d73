#include "VellQwenASR/Catalog/QwenASRLanguage.hpp"
#include "VellQwenASR/Catalog/QwenASRModelCatalog.hpp"

#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelAvailability.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Models/ModelRecommender.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vell {
namespace {

TEST(QwenASRLanguageTest, MatchesDisplayNamesIgnoringCaseOnly) {
    struct Case {
        std::string name;
        std::optional<QwenASRLanguage> expected;
    } cases[] = {
        {"English", QwenASRLanguage::english},
        {"english", QwenASRLanguage::english},
        {"ENGLISH", QwenASRLanguage::english},
        {"cantonese", QwenASRLanguage::cantonese},
        {"Romanian", QwenASRLanguage::romanian},
        {"Mandarin", std::nullopt},
        {"zh", std::nullopt},
        {"", std::nullopt},
        {" English", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qwenASRLanguage(c.name), c.expected) << c.name;
    }
}

TEST(QwenASRLanguageTest, CodesAndNamesInDeclarationOrder) {
    const auto all = allCases<QwenASRLanguage>();
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all.front(), QwenASRLanguage::chinese);
    EXPECT_EQ(all.back(), QwenASRLanguage::romanian);
    std::set<std::string_view> codes;
    for (const auto language : all) {
        const std::string_view code = rawValue(language);
        codes.insert(code);
        EXPECT_EQ(fromRawValue<QwenASRLanguage>(code), language);
        EXPECT_EQ(qwenASRLanguage(displayName(language)), language);
        const bool threeLetters =
            language == QwenASRLanguage::cantonese || language == QwenASRLanguage::filipino;
        EXPECT_EQ(code.size(), threeLetters ? 3u : 2u) << code;
    }
    EXPECT_EQ(codes.size(), 30u);
    EXPECT_EQ(rawValue(QwenASRLanguage::cantonese), "yue");
    EXPECT_EQ(rawValue(QwenASRLanguage::filipino), "fil");
    EXPECT_EQ(displayName(QwenASRLanguage::english), "English");
    EXPECT_EQ(fromRawValue<QwenASRLanguage>("EN"), std::nullopt);
}

TEST(QwenASRModelCatalogTest, DescribesBothModelsSmallFirst) {
    const auto& all = QwenASRModelCatalog::descriptors();
    ASSERT_EQ(all.size(), 2u);
    const auto& small = all[0];
    const auto& large = all[1];
    EXPECT_EQ(small.id, "vell.qwen3-asr-0.6b-mlx-8bit");
    EXPECT_EQ(large.id, "vell.qwen3-asr-1.7b-mlx-8bit");
    EXPECT_EQ(small.displayName, "Qwen3 ASR");
    EXPECT_EQ(large.displayName, "Qwen3 ASR Large");
    EXPECT_EQ(small.detail, "Accurate transcription across 30 languages.");
    EXPECT_EQ(large.detail,
              "Accurate transcription across 30 languages. Uses more memory than Qwen3 ASR.");
    EXPECT_EQ(small.approximateDownloadBytes, 1'010'770'073);
    EXPECT_EQ(large.approximateDownloadBytes, 2'467'854'870);
    EXPECT_EQ(small.recommendedMemoryBytes, 8'589'934'592);
    EXPECT_EQ(large.recommendedMemoryBytes, 25'769'803'776);
    EXPECT_EQ(small.performanceProfile,
              (ASRPerformanceProfile{52.36, ASRErrorRate::word(6.42), "English"}));
    EXPECT_EQ(large.performanceProfile,
              (ASRPerformanceProfile{24.6, ASRErrorRate::word(5.9), "English"}));
    for (const auto* model : {&small, &large}) {
        EXPECT_EQ(model->runtime, "On-device \u00B7 CPU");
        EXPECT_EQ(model->languages, std::vector<std::string>{"30 languages"});
        EXPECT_EQ(model->vocabularySupport, VocabularySupport::nativePromptBiasing);
        EXPECT_FALSE(model->isStreaming);
        EXPECT_EQ(model->highlight, std::nullopt);
        EXPECT_EQ(model->isRecommended, false);
        EXPECT_EQ(model->minimumMacOSMajorVersion, std::nullopt);
        EXPECT_EQ(model->unavailableReason, std::nullopt);
        ASSERT_TRUE(model->supportedLanguages.has_value());
        ASSERT_EQ(model->supportedLanguages->size(), 30u);
        EXPECT_EQ(model->supportedLanguages->front(), "Chinese");
        EXPECT_EQ(model->supportedLanguages->at(2), "Cantonese");
        const auto& vocabulary = model->resolvedVocabularyCapabilities();
        EXPECT_EQ(vocabulary.preferredMechanism, VocabularyMechanism::promptBiasing);
        EXPECT_TRUE(vocabulary.acceptsEphemeralTerms);
        ASSERT_EQ(vocabulary.strategies.size(), 1u);
        EXPECT_EQ(vocabulary.strategies[0].maturity, VocabularyStrategyMaturity::beta);
        EXPECT_EQ(vocabulary.strategies[0].encoderReuse, VocabularyEncoderReuse::none);
        EXPECT_EQ(vocabulary.strategies[0].resourceModelID, std::nullopt);
        EXPECT_EQ(vocabulary.strategies[0].detail,
                  "Dictionary terms are supplied with the primary transcription request.");
    }
}

// The recognisers run on our tensor runtime, so this Linux machine (macOS version 0, no Apple
// silicon) may record with an installed one and the recommender offers them.
TEST(QwenASRModelCatalogTest, ModelsAreUsableOnThisHost) {
    const HostEnvironment host = HostEnvironment::current();
    ModelAvailabilityMap map;
    for (const auto& model : QwenASRModelCatalog::descriptors()) {
        map.set(model.id,
                ModelAvailability{model.id, ModelAssetState::cold(), std::nullopt, std::nullopt});
        ModelAvailabilityReducer::VerdictQuery query;
        query.modelID = model.id;
        query.descriptorExists = true;
        query.unavailableReason = model.unavailableReason;
        query.minimumMacOSMajorVersion = model.minimumMacOSMajorVersion;
        query.hostMacOSMajorVersion = host.macOSMajorVersion;
        query.language = "English";
        query.supportsLanguage = true;
        const CaptureVerdict verdict = ModelAvailabilityReducer::verdict(query, map);
        EXPECT_TRUE(verdict.allowsRecording()) << model.id;
    }
    const auto ranked = ModelRecommender::rank(
        QwenASRModelCatalog::descriptors(),
        ModelRecommendationInput{"English", host.macOSMajorVersion, std::int64_t{64} << 30,
                                 PrimaryCaptureTask::shortDictation});
    ASSERT_EQ(ranked.size(), 2u);
    for (const auto& recommendation : ranked) {
        EXPECT_TRUE(recommendation.isEligible()) << recommendation.descriptor.id;
    }
}

TEST(QwenASRModelCatalogTest, LooksUpDescriptorsAndEngineRepositoriesByExactID) {
    struct Case {
        std::string_view id;
        std::optional<std::string_view> repository;
    } cases[] = {
        {ASRModelIDs::qwen3ASROnePoint7BMLX8Bit, QwenASRModelCatalog::largeRepository},
        {ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit, QwenASRModelCatalog::smallRepository},
        {ASRModelIDs::qwen3ASRInt8, std::nullopt}, // retired
        {ASRModelIDs::parakeetV3, std::nullopt},
        {ASRModelIDs::cohereTranscribeMLX5Bit, std::nullopt},
        {"VELL.QWEN3-ASR-1.7B-MLX-8BIT", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QwenASRModelCatalog::descriptor(c.id).has_value(), c.repository.has_value())
            << c.id;
        EXPECT_EQ(QwenASRModelCatalog::engineRepository(c.id), c.repository) << c.id;
    }
    // The runtime reads the size and bit width from these ids.
    EXPECT_NE(QwenASRModelCatalog::largeRepository.find("1.7B"), std::string_view::npos);
    EXPECT_EQ(QwenASRModelCatalog::smallRepository.find("1.7B"), std::string_view::npos);
    EXPECT_NE(QwenASRModelCatalog::largeRepository.find("8bit"), std::string_view::npos);
    EXPECT_NE(QwenASRModelCatalog::smallRepository.find("8bit"), std::string_view::npos);
}

} // namespace
} // namespace vell
