#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/VocabularyApplication.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;

VocabularyPlan fullPlan() {
    return VocabularyPlan{
        .modelID = "parakeet-tdt-0.6b-v3",
        .dictionaryRevision = "rev-7",
        .termCount = 3,
        .policy = VocabularyPolicy::automatic,
        .dictionaryStrength = DictionaryStrength(70),
        .mechanism = VocabularyMechanism::auxiliaryCTC,
        .encoderReuse = VocabularyEncoderReuse::sharedEncoderOutput,
        .resourceModelID = "ctc-110m",
        .reason = "Dictionary terms are spotted acoustically.",
        .preparationDuration = 0.25,
        .inputTerms = VocabularyInputRecord{{"Kubernetes"}, {"Grafana"}, {"Safari"}},
    };
}

VocabularyPlan barePlan() {
    return VocabularyPlan{.modelID = "m",
                          .dictionaryRevision = "empty",
                          .termCount = 0,
                          .policy = VocabularyPolicy::disabled,
                          .dictionaryStrength = std::nullopt,
                          .mechanism = VocabularyMechanism::none,
                          .encoderReuse = VocabularyEncoderReuse::none,
                          .resourceModelID = std::nullopt,
                          .reason = "Vocabulary assistance is off.",
                          .preparationDuration = 0,
                          .inputTerms = std::nullopt};
}

VocabularyApplication fullApplication() {
    return VocabularyApplication{
        .plan = fullPlan(),
        .state = VocabularyApplicationState::applied,
        .appliedTerms = {"Kubernetes"},
        .matchedTerms = std::vector<std::string>{"Kubernetes"},
        .timing = {0.25, 0.5, 0.125},
        .message = "One replacement.",
        .failedResourceModelID = "ctc-110m",
        .acousticReplacements =
            std::vector<AcousticVocabularyReplacement>{{"cooper netties", "Kubernetes"}},
    };
}

TEST(VocabularyTests, StrengthClampsAndDerivesWeights) {
    EXPECT_EQ(DictionaryStrength(-5).value(), 0);
    EXPECT_EQ(DictionaryStrength(250).value(), 100);
    EXPECT_EQ(DictionaryStrength().value(), 50);
    const DictionaryStrength balanced = DictionaryStrength::balanced();
    EXPECT_FLOAT_EQ(balanced.normalized(), 0.5f);
    EXPECT_FLOAT_EQ(balanced.turboBiasAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(balanced.auxiliaryCTCContextBiasWeight(), 3.0f);
    EXPECT_TRUE(DictionaryStrength(0).isDisabled());
    EXPECT_EQ(DictionaryStrength(0).auxiliaryCTCContextBiasWeight(), 0.0f);

    const struct {
        const char* json;
        std::int64_t value;
    } stored[] = {{R"({"value":150})", 100}, {R"({"value":-3})", 0}, {R"({"value":42})", 42}};
    for (const auto& c : stored) {
        EXPECT_EQ(decodeJSON<DictionaryStrength>(c.json).value(), c.value) << c.json;
    }
    EXPECT_TRUE(failsToDecode<DictionaryStrength>("{}", K::keyNotFound));
    EXPECT_TRUE(failsToDecode<DictionaryStrength>(R"({"value":1.5})", K::dataCorrupted));
}

TEST(VocabularyTests, MechanismFacts) {
    for (const auto mechanism : allVocabularyMechanisms) {
        VocabularyPlan plan = barePlan();
        plan.mechanism = mechanism;
        EXPECT_EQ(plan.usesModelVocabulary(), mechanism != VocabularyMechanism::none);
        EXPECT_EQ(fromRawValue<VocabularyMechanism>(rawValue(mechanism)), mechanism);
    }
    EXPECT_FALSE(usesDictionaryStrength(VocabularyMechanism::promptBiasing));
    EXPECT_TRUE(usesDictionaryStrength(VocabularyMechanism::decoderBiasing));
    EXPECT_EQ(displayName(VocabularyMechanism::modelBundledCTCHead), "Model-bundled CTC head");
    EXPECT_EQ(fromRawValue<VocabularyMechanism>("AuxiliaryCTC"), std::nullopt);
}

TEST(VocabularyTests, PlansAndApplicationsRoundTrip) {
    EXPECT_EQ(roundTrip(fullPlan()), fullPlan());
    EXPECT_EQ(roundTrip(barePlan()), barePlan());
    EXPECT_EQ(roundTrip(fullApplication()), fullApplication());

    const auto bare = tree(barePlan());
    for (const char* key : {"dictionaryStrength", "resourceModelID", "inputTerms"}) {
        EXPECT_FALSE(bare.contains(key)) << key;
    }

    VocabularyApplication emptyReplacements = fullApplication();
    emptyReplacements.acousticReplacements = std::vector<AcousticVocabularyReplacement>{};
    EXPECT_EQ(tree(emptyReplacements)["acousticReplacements"], nlohmann::json::array());
    const auto read = roundTrip(emptyReplacements);
    ASSERT_TRUE(read.acousticReplacements.has_value());
    EXPECT_TRUE(read.acousticReplacements->empty());
    EXPECT_NE(read, fullApplication());
}

TEST(VocabularyTests, OlderAndMalformedStoredForms) {
    auto plan = tree(fullPlan());
    plan["dictionaryStrength"]["value"] = 120;
    EXPECT_EQ(decodeJSON<VocabularyPlan>(plan.dump()).dictionaryStrength, DictionaryStrength(100));

    auto application = tree(fullApplication());
    for (const char* key : {"matchedTerms", "message", "failedResourceModelID"}) {
        application.erase(key);
    }
    application["acousticReplacements"] = nullptr;
    const auto read = decodeJSON<VocabularyApplication>(application.dump());
    EXPECT_FALSE(read.matchedTerms || read.message || read.failedResourceModelID ||
                 read.acousticReplacements);

    auto inputs = tree(VocabularyInputRecord{{"a"}, {"b"}, {"c"}});
    inputs.erase("applicationTerms");
    EXPECT_EQ(decodeJSON<VocabularyInputRecord>(inputs.dump()),
              (VocabularyInputRecord{{"a"}, {"b"}, {}}));

    const std::pair<const char*, ::testing::AssertionResult> failures[] = {
        {"application without timing",
         failsToDecode<VocabularyApplication>(without(tree(fullApplication()), "timing"),
                                              K::keyNotFound)},
        {"unknown state", failsToDecode<VocabularyApplication>(
                              with(tree(fullApplication()), "state", "partial"), K::dataCorrupted)},
        {"plan without reason",
         failsToDecode<VocabularyPlan>(without(tree(fullPlan()), "reason"), K::keyNotFound)},
        {"policy in another case",
         failsToDecode<VocabularyPlan>(with(tree(fullPlan()), "policy", "Automatic"),
                                       K::dataCorrupted)},
        {"input record without screen terms",
         failsToDecode<VocabularyInputRecord>(without(tree(VocabularyInputRecord{}), "screenTerms"),
                                              K::keyNotFound)},
        {"timing as text",
         failsToDecode<VocabularyTiming>(with(tree(VocabularyTiming{}), "inferenceDuration", "0"),
                                         K::typeMismatch)},
        {"replacement without original",
         failsToDecode<AcousticVocabularyReplacement>(R"({"replacement":"x"})", K::keyNotFound)},
    };
    for (const auto& [name, result] : failures) {
        EXPECT_TRUE(result) << name;
    }
}

TEST(VocabularyTests, TimingTotalAndEquality) {
    EXPECT_DOUBLE_EQ((VocabularyTiming{0.25, 0.5, 0.125}).totalDuration(), 0.875);

    VocabularyApplication a = fullApplication();
    VocabularyApplication b = fullApplication();
    b.plan.preparationDuration = 0.25;
    b.appliedTerms = {"Kubernetes"};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<VocabularyApplication>{}(a), std::hash<VocabularyApplication>{}(b));
    b.matchedTerms.reset();
    EXPECT_NE(a, b);

    // Zeros of either sign are one value, for equality and hash alike.
    VocabularyTiming zero{0.0, 0.0, 0.0};
    VocabularyTiming negativeZero{-0.0, 0.0, 0.0};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<VocabularyTiming>{}(zero), std::hash<VocabularyTiming>{}(negativeZero));
}

TEST(VocabularyTests, DictionarySnapshotFormAndEmpty) {
    EXPECT_EQ(DictionarySnapshot::empty().revision, "empty");
    EXPECT_TRUE(DictionarySnapshot::empty().terms.empty());
    const DictionarySnapshot snapshot{"r1",
                                      {DictionaryTerm{UUID::random(), "Vell", Date(1), Date(2)}}};
    EXPECT_EQ(roundTrip(snapshot), snapshot);
    EXPECT_TRUE(failsToDecode<DictionarySnapshot>(R"({"revision":"r1"})", K::keyNotFound));
}

} // namespace
} // namespace vell
