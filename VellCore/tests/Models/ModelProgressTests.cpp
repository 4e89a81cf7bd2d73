#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Models/DownloadProgress.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Models/ModelPreparationProgress.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using K = DecodingError::Kind;

TEST(DownloadProgressTest, FractionAndEstimate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::int64_t completed, total;
        std::optional<double> rate;
        double fraction;
        std::optional<double> remaining;
    } cases[] = {
        {10, 0, 5.0, 0, 0}, // no total: nothing done, but no bytes left either
        {50, 100, 10.0, 0.5, 5.0},
        {150, 100, 10.0, 1, 0}, // more fetched than planned
        {-5, 100, std::nullopt, 0, std::nullopt},
        {0, 100, 0.0, 0, std::nullopt},
        {0, 100, -1.0, 0, std::nullopt},
        {0, 100, nan, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        const DownloadProgress p{c.completed, c.total, c.rate, 0, 1};
        EXPECT_EQ(p.fractionCompleted(), c.fraction) << c.completed << "/" << c.total;
        EXPECT_EQ(p.estimatedSecondsRemaining(), c.remaining) << c.completed << "/" << c.total;
    }
}

TEST(DownloadProgressTest, JSONLeavesOutAnUnknownRate) {
    const DownloadProgress progress{1048576, 571000000, std::nullopt, 0, 12};
    EXPECT_EQ(
        encodeJSON(progress),
        R"({"completedBytes":1048576,"completedFiles":0,"totalBytes":571000000,"totalFiles":12})");
    EXPECT_EQ(roundTrip(progress), progress);
    auto withRate = progress;
    withRate.bytesPerSecond = 2.5e6;
    EXPECT_EQ(roundTrip(withRate), withRate);
    EXPECT_NE(withRate, progress);
    EXPECT_TRUE(failsToDecode<DownloadProgress>(
        R"({"completedBytes":1,"totalBytes":2,"totalFiles":1})", K::keyNotFound));
}

TEST(ModelPreparationProgressTest, JSONAndEquality) {
    const ModelPreparationProgress checking{std::nullopt, ModelPreparationPhase::checking,
                                            "Checking Parakeet English"};
    EXPECT_FALSE(tree(checking).contains("fractionCompleted"));
    EXPECT_EQ(roundTrip(checking), checking);
    EXPECT_EQ(decodeJSON<ModelPreparationProgress>(
                  R"({"phase":"ready","message":"Model ready","fractionCompleted":1})"),
              (ModelPreparationProgress{1.0, ModelPreparationPhase::ready, "Model ready"}));
    EXPECT_TRUE(failsToDecode<ModelPreparationProgress>(R"({"phase":"Ready","message":"m"})",
                                                        K::dataCorrupted));
    EXPECT_EQ((ModelPreparationProgress{1.5, ModelPreparationPhase::warming, ""}.fractionCompleted),
              1.5);

    auto other = checking;
    other.message = "Loading";
    EXPECT_NE(other, checking);
    EXPECT_NE(EngineReadiness::preparing(other), EngineReadiness::preparing(checking));
    EXPECT_EQ(EngineReadiness::preparing(checking), EngineReadiness::preparing(checking));
    EXPECT_NE(EngineReadiness::failed("a"), EngineReadiness::failed("b"));
    EXPECT_NE(EngineReadiness::notPrepared(), EngineReadiness::ready());
    EXPECT_EQ(EngineReadiness(), EngineReadiness::notPrepared());
    EXPECT_EQ(*EngineReadiness::failed("a").failureMessage(), "a");
    EXPECT_EQ(EngineReadiness::ready().progress(), nullptr);
}

} // namespace
} // namespace vell
