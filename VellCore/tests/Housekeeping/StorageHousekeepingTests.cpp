#include "VellCore/Housekeeping/AudioCleanupSchedule.hpp"
#include "VellCore/Housekeeping/AudioCompactionResult.hpp"
#include "VellCore/Housekeeping/StorageCleanupResult.hpp"
#include "VellCore/Housekeeping/StorageUsageSnapshot.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(AudioCleanupScheduleTest, RawValuesAndLimits) {
    EXPECT_EQ(fromRawValue<AudioCleanupSchedule>("always"), AudioCleanupSchedule::never);
    for (const char* text : {"never", "Always", "SevenDays", ""}) {
        EXPECT_EQ(fromRawValue<AudioCleanupSchedule>(text), std::nullopt) << text;
    }
    EXPECT_EQ(maximumAge(AudioCleanupSchedule::sevenDays), 604800.0);
    EXPECT_EQ(maximumAge(AudioCleanupSchedule::thirtyDays), 2592000.0);
    EXPECT_EQ(maximumBytes(AudioCleanupSchedule::sevenDays), 2000000000);
    EXPECT_EQ(maximumAge(AudioCleanupSchedule::never), std::nullopt);
    EXPECT_EQ(maximumBytes(AudioCleanupSchedule::never), std::nullopt);
    EXPECT_EQ(title(AudioCleanupSchedule::thirtyDays), "After 30 Days");
    EXPECT_EQ(allAudioCleanupSchedules[2], AudioCleanupSchedule::never);
}

TEST(StorageReportsTest, Equality) {
    EXPECT_EQ(StorageUsageSnapshot::empty(), (StorageUsageSnapshot{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const AudioCompactionResult a{URL::fileURL("/tmp/a.m4a"), 1.5, 100};
    auto b = a;
    b.byteSize = 101;
    EXPECT_NE(a, b);
    EXPECT_NE((StorageCleanupResult{1, 0, 0}), (StorageCleanupResult{1, 0, 1}));
}

} // namespace
} // namespace vell
