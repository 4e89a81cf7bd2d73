#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/DiarizationModelDescriptor.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Models/ModelSlot.hpp"
#include "VellCore/Models/VADModelDescriptor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;

TEST(ModelIDsTest, ConstantsAndRetiredSuccessors) {
    EXPECT_EQ(ASRModelIDs::parakeetV3, "vell.parakeet-tdt-0.6b-v3");
    EXPECT_EQ(ASRModelIDs::fixture, "test.fixture-asr");
    EXPECT_EQ(CleanupModelIDs::s1MiniMLX4Bit, "vell.z1-eroz-mlx-4bit");
    EXPECT_EQ(AlignmentModelIDs::qwen3ForcedAligner, "vell.qwen3-forced-aligner-0.6b-8bit");
    EXPECT_EQ(DiarizationModelIDs::all().size(), 6u);
    EXPECT_TRUE(DiarizationModelIDs::all().contains("test.fixture-diarization"));
    EXPECT_FALSE(DiarizationModelIDs::all().contains("vell.silero-vad-v6"));

    EXPECT_EQ(ASRModelIDs::successor(ASRModelIDs::qwen3ASRF32),
              ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit);
    EXPECT_EQ(ASRModelIDs::successor(ASRModelIDs::cohereTranscribeMLX8Bit),
              ASRModelIDs::cohereTranscribeMLX5Bit);
    EXPECT_EQ(ASRModelIDs::successor(ASRModelIDs::nemotronStreaming80), ASRModelIDs::parakeetV2);
    EXPECT_EQ(ASRModelIDs::successor(ASRModelIDs::parakeetV3), std::nullopt);
}

TEST(ModelSlotTest, RawValuesAreExact) {
    std::vector<std::string_view> names;
    for (auto slot : allModelSlots) {
        names.push_back(rawValue(slot));
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"vad", "asr", "diarization", "alignment",
                                                    "embeddings"}));
    EXPECT_EQ(fromRawValue<ModelSlot>("asr"), ModelSlot::asr);
    EXPECT_EQ(fromRawValue<ModelSlot>("ASR"), std::nullopt);
    EXPECT_TRUE(failsToDecode<ModelSlot>(R"("speaker")", K::dataCorrupted));
    EXPECT_EQ(decodeJSON<VocabularySupport>(R"("nativePromptBiasing")"),
              VocabularySupport::nativePromptBiasing);
    EXPECT_EQ(fromRawValue<VocabularySupport>("NativeBatchCTC"), std::nullopt);
    EXPECT_EQ(displayName(VocabularySupport::nativeBatchCTC), "Native acoustic vocabulary");
}

TEST(ASRRatingScaleTest, SpeedRatings) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, int> cases[] = {
        {0, 1},  {-3, 1}, {nan, 1},   {0.5, 1},  {1, 1},      {2, 2},    {4, 3},
        {16, 6}, {64, 8}, {118.6, 9}, {256, 10}, {10000, 10}, {1.37, 2}, {188.2, 10},
    };
    for (const auto& [multiple, expected] : cases) {
        EXPECT_EQ(ASRRatingScale::rating(multiple), expected) << multiple;
    }
}

TEST(ASRRatingScaleTest, AccuracyRatings) {
    const std::pair<ASRErrorRate, int> cases[] = {
        {ASRErrorRate::word(0), 1},        {ASRErrorRate::word(-1), 1},
        {ASRErrorRate::word(12), 1},       {ASRErrorRate::word(10), 1},
        {ASRErrorRate::word(9), 2},        {ASRErrorRate::word(8), 4},
        {ASRErrorRate::word(7.5), 5},      {ASRErrorRate::word(7), 6},
        {ASRErrorRate::word(6), 8},        {ASRErrorRate::word(5.2), 9},
        {ASRErrorRate::word(5), 10},       {ASRErrorRate::word(0.5), 10},
        {ASRErrorRate::character(20), 1},  {ASRErrorRate::character(12), 1},
        {ASRErrorRate::character(8), 4},   {ASRErrorRate::character(6.4), 5},
        {ASRErrorRate::character(6), 6},   {ASRErrorRate::character(4), 8},
        {ASRErrorRate::character(3.3), 9}, {ASRErrorRate::character(3), 10},
        {ASRErrorRate::character(1), 10},
    };
    for (const auto& [rate, expected] : cases) {
        EXPECT_EQ(ASRRatingScale::rating(rate), expected) << rate.percent;
    }
    const ASRPerformanceProfile profile{120, ASRErrorRate::word(6.05), "English"};
    EXPECT_EQ(profile.speedRating(), ASRRatingScale::rating(120.0));
    EXPECT_EQ(profile.accuracyRating(), 8);
}

TEST(ASRPerformanceProfileTest, ErrorRateJSON) {
    EXPECT_EQ(encodeJSON(ASRErrorRate::word(6.5)), R"({"word":{"percent":6.5}})");
    EXPECT_EQ(decodeJSON<ASRErrorRate>(R"({"word":{"percent":5}})"), ASRErrorRate::word(5));
    EXPECT_EQ(decodeJSON<ASRErrorRate>(R"({"character":{"percent":4.2},"x":1})"),
              ASRErrorRate::character(4.2));
    EXPECT_TRUE(failsToDecode<ASRErrorRate>(R"({"word":{"percent":5},"character":{"percent":4}})",
                                            K::typeMismatch));
    EXPECT_TRUE(failsToDecode<ASRErrorRate>(R"({})", K::typeMismatch));
    EXPECT_TRUE(failsToDecode<ASRErrorRate>(R"({"word":{"percent":"5"}})", K::typeMismatch));

    const ASRPerformanceProfile a{120, ASRErrorRate::word(6.5), "English"};
    ASRPerformanceProfile b = a;
    b.errorRateLanguage = "German";
    EXPECT_NE(a, b);
    EXPECT_EQ(roundTrip(a), a);
    EXPECT_TRUE(failsToDecode<ASRPerformanceProfile>(without(tree(a), "errorRateLanguage"),
                                                     K::keyNotFound));
}

ASRModelDescriptor fullASR() {
    return ASRModelDescriptor{
        .id = std::string(ASRModelIDs::parakeetV3),
        .displayName = "Parakeet Multilingual",
        .detail = "Fast transcription in 25 European languages.",
        .highlight = "Fastest",
        .runtime = "On-device · MLX/Metal",
        .languages = {"25 European languages"},
        .vocabularySupport = VocabularySupport::nativeBatchCTC,
        .vocabularyCapabilities =
            VocabularyCapabilities{
                VocabularyMechanism::auxiliaryCTC,
                {{VocabularyMechanism::auxiliaryCTC, VocabularyStrategyMaturity::production,
                  VocabularyEncoderReuse::none,
                  std::string(VocabularyModelIDs::parakeetCTC110MBooster),
                  "Acoustic keyword spotting."}},
                true},
        .isStreaming = false,
        .approximateDownloadBytes = 571000000,
        .performanceProfile = ASRPerformanceProfile{120, ASRErrorRate::word(6.5), "English"},
        .supportedLanguages = std::vector<std::string>{"English", "German"},
        .isRecommended = true,
        .minimumMacOSMajorVersion = 14,
        .recommendedMemoryBytes = 8000000000,
        .unavailableReason = "Needs a newer Mac.",
    };
}

ASRModelDescriptor bareASR() {
    ASRModelDescriptor d;
    d.id = "test.fixture-asr";
    d.displayName = "Fixture";
    d.detail = "d";
    d.runtime = "r";
    d.languages = {"English"};
    d.approximateDownloadBytes = 1;
    return d;
}

TEST(ASRModelDescriptorTest, JSONRoundTripsAndOmitsAbsentFields) {
    EXPECT_EQ(roundTrip(fullASR()), fullASR());
    const auto bare = tree(bareASR());
    EXPECT_EQ(bare.size(), 8u) << bare.dump();
    EXPECT_FALSE(bare.contains("highlight"));
    EXPECT_EQ(roundTrip(bareASR()), bareASR());

    EXPECT_TRUE(failsToDecode<ASRModelDescriptor>(
        without(tree(fullASR()), "approximateDownloadBytes"), K::keyNotFound));
    EXPECT_TRUE(failsToDecode<ASRModelDescriptor>(
        with(tree(fullASR()), "vocabularySupport", "NativeBatchCTC"), K::dataCorrupted));
    EXPECT_EQ(decodeJSON<ASRModelDescriptor>(with(tree(bareASR()), "highlight", nullptr)),
              bareASR());
}

TEST(ASRModelDescriptorTest, EqualityAndCapabilities) {
    auto other = fullASR();
    other.highlight = "Lowest memory use";
    EXPECT_NE(other, fullASR());
    EXPECT_NE(std::hash<ASRModelDescriptor>{}(fullASR()), 0u);
    EXPECT_EQ(std::hash<ASRModelDescriptor>{}(fullASR()),
              std::hash<ASRModelDescriptor>{}(fullASR()));

    EXPECT_EQ(bareASR().resolvedVocabularyCapabilities(), VocabularyCapabilities::unsupported());
    EXPECT_EQ(fullASR().resolvedVocabularyCapabilities(), *fullASR().vocabularyCapabilities);
}

TEST(VocabularyCapabilitiesTest, ScreenVocabularyNeedsAnAvailableStrategy) {
    using M = VocabularyMechanism;
    using Maturity = VocabularyStrategyMaturity;
    const auto strategy = [](M mechanism, Maturity maturity) {
        return VocabularyStrategyDescriptor{mechanism, maturity, VocabularyEncoderReuse::none,
                                            std::nullopt, "s"};
    };
    struct Case {
        std::optional<M> preferred;
        std::vector<VocabularyStrategyDescriptor> strategies;
        bool accepts;
        bool expected;
    } cases[] = {
        {M::auxiliaryCTC, {strategy(M::auxiliaryCTC, Maturity::unavailable)}, true, false},
        {M::auxiliaryCTC,
         {strategy(M::auxiliaryCTC, Maturity::unavailable),
          strategy(M::promptBiasing, Maturity::beta)},
         true,
         true},
        {M::none, {strategy(M::auxiliaryCTC, Maturity::production)}, true, true},
        {std::nullopt, {strategy(M::auxiliaryCTC, Maturity::production)}, true, false},
        {M::none, {strategy(M::auxiliaryCTC, Maturity::production)}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((VocabularyCapabilities{c.preferred, c.strategies, c.accepts}
                       .supportsScreenVocabulary()),
                  c.expected);
    }
    EXPECT_FALSE(VocabularyCapabilities::unsupported().supportsScreenVocabulary());

    const auto a = strategy(M::auxiliaryCTC, Maturity::production);
    const auto b = strategy(M::promptBiasing, Maturity::unavailable);
    const auto c = strategy(M::decoderBiasing, Maturity::beta);
    EXPECT_EQ((VocabularyCapabilities{M::none, {a, b, c}, true}.availableStrategies()),
              (std::vector{a, c}));
}

TEST(VocabularyCapabilitiesTest, StoredForms) {
    const auto read = decodeJSON<VocabularyCapabilities>(
        R"({"strategies":[{"mechanism":"promptBiasing","maturity":"beta","encoderReuse":"none","detail":"p"}]})");
    EXPECT_FALSE(read.acceptsEphemeralTerms);
    EXPECT_EQ(read.preferredMechanism, std::nullopt);
    EXPECT_EQ(read.strategies.size(), 1u);
    EXPECT_TRUE(
        failsToDecode<VocabularyCapabilities>(R"({"acceptsEphemeralTerms":true})", K::keyNotFound));
    EXPECT_TRUE(failsToDecode<VocabularyStrategyDescriptor>(
        R"({"mechanism":"none","maturity":"alpha","encoderReuse":"none","detail":""})",
        K::dataCorrupted));
    EXPECT_EQ(encodeJSON(VocabularyCapabilities::unsupported()),
              R"({"acceptsEphemeralTerms":false,"strategies":[]})");
}

TEST(OtherDescriptorsTest, RoundTripAndRequiredKeys) {
    const VADModelDescriptor vad{std::string(VADModelIDs::sileroV6),
                                 "Silero VAD v6",
                                 "d",
                                 "On-device · Core ML",
                                 0.256,
                                 2000000,
                                 5,
                                 std::nullopt};
    EXPECT_EQ(roundTrip(vad), vad);
    EXPECT_FALSE(tree(vad).contains("accuracyRating"));
    EXPECT_TRUE(
        failsToDecode<VADModelDescriptor>(without(tree(vad), "frameDuration"), K::keyNotFound));

    const DiarizationModelDescriptor diarization{std::string(DiarizationModelIDs::sortformer),
                                                 "Sortformer",
                                                 "d",
                                                 "r",
                                                 4,
                                                 true,
                                                 5000000,
                                                 4,
                                                 3,
                                                 true};
    EXPECT_EQ(roundTrip(diarization), diarization);
    auto pyannote = diarization;
    pyannote.maximumSpeakers.reset();
    EXPECT_FALSE(tree(pyannote).contains("maximumSpeakers"));
    EXPECT_NE(pyannote, diarization);
    EXPECT_TRUE(failsToDecode<DiarizationModelDescriptor>(with(tree(diarization), "isStreaming", 1),
                                                          K::typeMismatch));
}

} // namespace
} // namespace vell
