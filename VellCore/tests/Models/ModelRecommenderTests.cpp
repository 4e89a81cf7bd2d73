#include "VellCore/Models/ModelRecommender.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vell {
namespace {

using I = ModelRecommendation::Ineligibility;
constexpr std::int64_t gib8 = 8'589'934'592;
constexpr std::int64_t gib16 = 17'179'869'184;

ASRModelDescriptor descriptor(std::string id, std::string name, std::int64_t bytes) {
    ASRModelDescriptor d;
    d.id = std::move(id);
    d.displayName = std::move(name);
    d.runtime = "On-device";
    d.languages = {"English"};
    d.approximateDownloadBytes = bytes;
    return d;
}

// Speed rating 10 (256× real time), accuracy rating 4 (word error rate 10 / 2^(1/3) %).
ASRPerformanceProfile fastEnglishProfile() {
    return ASRPerformanceProfile{256, ASRErrorRate::word(10 / std::cbrt(2.0)), "English"};
}

ModelRecommendationInput input(std::string language, std::int64_t memory,
                               PrimaryCaptureTask task = PrimaryCaptureTask::shortDictation,
                               std::int64_t macOS = 15) {
    return {std::move(language), macOS, memory, task};
}

TEST(ModelRecommenderTest, Scores) {
    ASRModelDescriptor profiled = descriptor("p", "P", 600'000'000);
    profiled.performanceProfile = fastEnglishProfile();
    ASSERT_EQ(profiled.performanceProfile->speedRating(), 10);
    ASSERT_EQ(profiled.performanceProfile->accuracyRating(), 4);
    ASRModelDescriptor recommended = descriptor("r", "R", 571'000'000);
    recommended.isRecommended = true;
    ASRModelDescriptor fifth = descriptor("f", "F", 2'000'000'000); // a fifth of 10 GB
    ASRModelDescriptor big = descriptor("b", "B", 2'467'854'870);
    ASRModelDescriptor memoryExact = descriptor("m", "M", 0);
    memoryExact.recommendedMemoryBytes = gib8; // ratio exactly 1.0
    ASRModelDescriptor memoryOver = descriptor("o", "O", 0);
    memoryOver.recommendedMemoryBytes = gib8 + 1;
    ASRModelDescriptor notRecommended = descriptor("n", "N", 0);
    notRecommended.isRecommended = false;

    const auto meetings = PrimaryCaptureTask::longMeetings;
    const struct {
        const char* name;
        ASRModelDescriptor descriptor;
        ModelRecommendationInput input;
        double score;
        std::optional<std::string> advisory;
    } cases[] = {
        {"recommended, no profile", recommended, input("English", gib16), 13.14, std::nullopt},
        {"profile in the input language", profiled, input("English", gib8, meetings), 11.6,
         std::nullopt},
        {"language compared ignoring case", profiled, input("ENGLISH", gib8, meetings), 11.6,
         std::nullopt},
        {"profile in another language", profiled, input("german", gib8, meetings), 12.85,
         std::nullopt},
        // 5 + 5 - 3 = 7 before the penalty of 1.
        {"download exactly a fifth of memory", fifth, input("English", 10'000'000'000), 6,
         std::nullopt},
        {"large download", big, input("English", gib8), 3.3,
         "Large download (2.5 GB) for this Mac's memory"},
        {"recommended memory equal", memoryExact, input("English", gib8), 9, std::nullopt},
        {"recommended memory above", memoryOver, input("English", gib8), 7,
         "Works best with 9 GB of memory"},
        {"no memory: every download costs 3", fifth, input("English", 0), 4,
         "Large download (2.0 GB) for this Mac's memory"},
        {"no memory: advisory compares the raw 0", memoryExact, input("English", 0), 7,
         "Works best with 8 GB of memory"},
        {"isRecommended false adds nothing", notRecommended, input("English", gib8), 10,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ranked = ModelRecommender::rank({c.descriptor}, c.input);
        ASSERT_EQ(ranked.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(ranked[0].score, c.score) << c.name;
        EXPECT_EQ(ranked[0].advisory, c.advisory) << c.name;
        EXPECT_EQ(ranked[0].id(), c.descriptor.id);
    }
}

TEST(ModelRecommenderTest, Ineligibility) {
    const auto with = [](auto edit) {
        ASRModelDescriptor d = descriptor("x", "X", 0);
        edit(d);
        return d;
    };
    const struct {
        const char* name;
        ASRModelDescriptor descriptor;
        std::optional<I> expected;
    } cases[] = {
        {"eligible", with([](auto&) {}), std::nullopt},
        {"reason beats language", with([](auto& d) {
             d.unavailableReason = "Needs a GPU.";
             d.languages = {"Japanese"};
         }),
         I::unsupported("Needs a GPU.")},
        {"language beats macOS", with([](auto& d) {
             d.languages = {"Japanese"};
             d.minimumMacOSMajorVersion = 26;
         }),
         I::languageUnsupported("english")},
        {"supported languages win over labels", with([](auto& d) {
             d.languages = {"English"};
             d.supportedLanguages = std::vector<std::string>{"German"};
         }),
         I::languageUnsupported("english")},
        {"labels serve when supported languages are absent", with([](auto& d) {
             d.languages = {"Japanese", "ENGLISH"};
         }),
         std::nullopt},
        {"newer macOS", with([](auto& d) { d.minimumMacOSMajorVersion = 26; }),
         I::requiresNewerMacOS(26)},
        {"same macOS", with([](auto& d) { d.minimumMacOSMajorVersion = 15; }), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ranked = ModelRecommender::rank({c.descriptor}, input("english", gib16));
        ASSERT_EQ(ranked.size(), 1u);
        EXPECT_EQ(ranked[0].ineligibility, c.expected) << c.name;
        EXPECT_EQ(ranked[0].isEligible(), !c.expected) << c.name;
    }
    EXPECT_EQ(I::requiresNewerMacOS(26).summary(), "Needs macOS 26");
    EXPECT_EQ(I::languageUnsupported("Korean").summary(), "Not available in Korean");
    EXPECT_EQ(I::unsupported("Not on this Mac.").summary(), "Not on this Mac.");
}

TEST(ModelRecommenderTest, Order) {
    // Base score without profile or download: 10; recommended adds 4; 1 GB costs 1.5.
    ASRModelDescriptor multilingual = descriptor("v3", "Parakeet Multilingual", 0);
    ASRModelDescriptor english = descriptor("v2", "Parakeet English", 0);
    ASRModelDescriptor streaming = descriptor("s", "Streaming", 0);
    streaming.isStreaming = true;
    streaming.isRecommended = true;
    ASRModelDescriptor lowEligible = descriptor("low", "Low", 4'666'666'667); // 3 before penalty
    ASRModelDescriptor highIneligible = descriptor("high", "A High", 0);
    highIneligible.isRecommended = true;
    highIneligible.unavailableReason = "No.";
    ASRModelDescriptor twinA = descriptor("twin-1", "Twin", 0);
    ASRModelDescriptor twinB = descriptor("twin-2", "Twin", 0);

    const auto ranked = ModelRecommender::rank(
        {highIneligible, twinA, multilingual, streaming, lowEligible, english, twinB},
        input("English", 1'000'000'000'000));
    std::vector<std::string> ids;
    for (const auto& r : ranked) {
        ids.push_back(r.id());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"v2", "v3", "twin-1", "twin-2", "low", "high"}));
    EXPECT_EQ(ranked.back().score, 14);

    EXPECT_EQ(ModelRecommender::recommended({highIneligible, twinA}, input("English", gib8))->id(),
              "twin-1");
    EXPECT_EQ(ModelRecommender::recommended({highIneligible, streaming}, input("English", gib8)),
              std::nullopt);
    EXPECT_TRUE(ModelRecommender::rank({}, input("English", gib8)).empty());
}

TEST(ModelRecommenderTest, PreferredLanguage) {
    const struct {
        std::vector<std::string> preferred;
        std::vector<std::string> available;
        std::string expected;
    } cases[] = {
        {{"de-DE", "en-US"}, {"English", "German"}, "German"},
        {{"ja_JP"}, {"English", "japanese"}, "japanese"},
        {{"fr-FR", "de"}, {"English", "German"}, "German"},
        {{}, {"French", "english"}, "english"},
        {{}, {"French", "Italian"}, "French"},
        {{"", "zz-ZZ"}, {"French", "Italian"}, "French"},
        {{"de-DE"}, {}, "English"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelRecommender::preferredLanguage(c.preferred, c.available), c.expected)
            << c.expected;
    }
}

TEST(PrimaryCaptureTaskTest, RawValues) {
    EXPECT_EQ(allCases<PrimaryCaptureTask>()[0], PrimaryCaptureTask::shortDictation);
    EXPECT_EQ(allCases<PrimaryCaptureTask>()[1], PrimaryCaptureTask::longMeetings);
    EXPECT_EQ(fromRawValue<PrimaryCaptureTask>("longMeetings"), PrimaryCaptureTask::longMeetings);
    EXPECT_EQ(fromRawValue<PrimaryCaptureTask>("LongMeetings"), std::nullopt);
}

} // namespace
} // namespace vell
