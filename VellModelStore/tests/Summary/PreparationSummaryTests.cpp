#include "VellModelStore/Summary/PreparationSummary.hpp"

#include "VellCore/Models/ModelAvailability.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace vell {
namespace {

using Kind = PreparationSummary::Kind;
using S = ModelAssetState;

std::string name(const std::string& id) {
    return "Model " + id;
}

DownloadProgress progress(std::int64_t completed, std::int64_t total,
                          std::optional<double> rate = std::nullopt) {
    return DownloadProgress{completed, total, rate, 0, 1};
}

ModelAvailabilityMap mapOf(std::vector<std::pair<std::string, S>> states) {
    ModelAvailabilityMap map;
    for (auto& [id, state] : states)
        map.set(id, ModelAvailability{id, state, std::nullopt, std::nullopt});
    return map;
}

TEST(PreparationSummary, ThePrimaryModelWinsElseDownloadsThenChecksThenWarmUpsThenFailures) {
    const auto failure = S::failed(ModelStoreError::DiskFull{});
    struct Case {
        const char* name;
        ModelAvailabilityMap map;
        std::optional<std::string> primary;
        std::optional<PreparationSummary> expected;
    };
    const Case cases[] = {
        {"nothing", mapOf({}), std::nullopt, std::nullopt},
        {"only ready models", mapOf({{"a", S::cold()}, {"b", S::absent()}}), "a", std::nullopt},
        {"primary warm, other downloading",
         mapOf({{"p", S::cold()}, {"x", S::downloading(progress(0, 0))}}), "p",
         PreparationSummary{Kind::downloading, "x", "Getting Model x ready", "Download queued",
                            std::nullopt, false}},
        {"primary failed beats a download",
         mapOf({{"p", failure}, {"x", S::downloading(progress(0, 0))}}), "p",
         PreparationSummary{
             Kind::failed, "p", "Model p needs attention",
             "Your Mac ran out of disk space. Free some space, then retry the download.",
             std::nullopt, true}},
        {"first download by identifier",
         mapOf(
             {{"b", S::downloading(progress(50, 100))}, {"a", S::downloading(progress(150, 100))}}),
         std::nullopt,
         PreparationSummary{Kind::downloading, "a", "Getting Model a ready", "Downloading\u2026",
                            1.0, false}},
        {"warm-up beats failure", mapOf({{"a", failure}, {"b", S::warming(Date(5))}}), std::nullopt,
         PreparationSummary{Kind::warming, "b", "Getting Model b ready", std::nullopt, std::nullopt,
                            false}},
        {"check beats warm-up", mapOf({{"a", S::warming(Date(5))}, {"b", S::staged()}}), "missing",
         PreparationSummary{Kind::verifying, "b", "Checking Model b", std::nullopt, std::nullopt,
                            false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreparationSummary::summarize(c.map, c.primary, name), c.expected) << c.name;
    }
}

TEST(PreparationSummary, ProgressTexts) {
    struct Case {
        DownloadProgress progress;
        std::string detail;
    };
    const Case cases[] = {
        {progress(0, 0), "Download queued"},
        {progress(0, 100), "Waiting for download\u2026"},
        {progress(5, 1000, 1e6), "Downloading\u2026"},
        {progress(10, 1000), "Downloading\u2026"},
        {progress(10, 1000, 0), "Downloading\u2026"},
        {progress(500'000'000, 1'000'000'000, 10'000'000), "About a minute left"},
        {progress(100, 7300, 1), "About 2 hours left"},
        {progress(100, 9100, 1), "About 3 hours left"}, // 2.5 hours round away from zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PreparationSummary::downloadDetail(c.progress), c.detail)
            << c.progress.completedBytes << "/" << c.progress.totalBytes;
    }
    struct Duration {
        double seconds;
        std::string text;
    };
    const Duration durations[] = {{30, "a minute"},        {80, "a minute"},  {90, "2 minutes"},
                                  {3539, "59 minutes"},    {3570, "an hour"}, {5400, "2 hours"},
                                  {3.25 * 3600, "3 hours"}};
    for (const auto& d : durations) {
        EXPECT_EQ(PreparationSummary::approximateDuration(d.seconds), d.text) << d.seconds;
    }
}

TEST(PreparationSummary, DownloadAmountInFileSizesAndPercent) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale previous = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EXPECT_EQ(PreparationSummary::downloadAmount(progress(0, 1000)), std::nullopt);
    EXPECT_EQ(PreparationSummary::downloadAmount(progress(5, 0)), std::nullopt);
    EXPECT_EQ(PreparationSummary::downloadAmount(progress(423'000'000, 1'000'000'000)),
              formattedFileSize(423'000'000) + " of " + formattedFileSize(1'000'000'000) +
                  " (42.3%)");
    icu::Locale::setDefault(previous, status);
    EXPECT_EQ(rawValue(Kind::verifying), "verifying");
    EXPECT_EQ(fromRawValue<Kind>("warming"), Kind::warming);
    EXPECT_EQ(fromRawValue<Kind>("Warming"), std::nullopt);
}

} // namespace
} // namespace vell
