#include "VellAudio/InputActivity/AudioInputActivityMonitor.hpp"

#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/testing/Audio/FakeAudioInputActivity.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace vell::testing {
namespace {

using Streams = std::vector<platform::AudioInputStreamInfo>;
using Report = std::vector<AudioInputProcess>;

class AudioInputActivityMonitorTest : public ::testing::Test {
protected:
    AudioInputActivityMonitor::ChangeHandler recorder() {
        return [this](const Report& report) {
            {
                std::lock_guard guard(mutex);
                reports.push_back(report);
            }
            reported.notify();
        };
    }
    std::vector<Report> seen() {
        std::lock_guard guard(mutex);
        return reports;
    }
    // Waits until `count` reports arrived, then gives them all.
    std::vector<Report> awaitReports(std::size_t count) {
        EXPECT_TRUE(reported.waitUntil([&] { return seen().size() >= count; }));
        return seen();
    }
    // Announces a change of the server and waits until the monitor has read the streams for it,
    // which is where it decides whether to report.
    void notifyAndAwaitRead() {
        const int reads = activity.readCount();
        activity.notify();
        EXPECT_TRUE(activity.changes().waitUntil([&] { return activity.readCount() > reads; }));
    }

    platform::testing::FakeAudioInputActivity activity;
    AudioInputActivityMonitor monitor{
        [](const std::string& id) { return id != "org.example.Music"; }, activity};
    std::mutex mutex;
    std::vector<Report> reports;
    Signal reported;
};

TEST_F(AudioInputActivityMonitorTest, ReportsCompleteSortedListsOnlyWhenTheyChange) {
    monitor.start(recorder());
    ASSERT_EQ(awaitReports(1).size(), 1u);
    EXPECT_TRUE(seen()[0].empty()); // the first list always arrives, even empty

    activity.setStreams({{4200, "us.zoom.Zoom", true},
                         {3100, "org.example.Music", true}, // filtered out
                         {900, "com.microsoft.Teams", true},
                         {900, "com.microsoft.Teams", true},  // a second stream of one process
                         {777, "org.mozilla.firefox", false}, // paused
                         {555, "", true}});                   // unknown application
    activity.notify();
    ASSERT_EQ(awaitReports(2).size(), 2u);
    EXPECT_EQ(seen()[1], (Report{{900, "com.microsoft.Teams"}, {4200, "us.zoom.Zoom"}}));

    // Nothing changed: no report. The monitor handles announcements in order, so a report of
    // this one would come before the next one's.
    notifyAndAwaitRead();
    activity.setStreams({{900, "com.microsoft.Teams", true}});
    activity.notify();
    const auto after = awaitReports(3);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2], (Report{{900, "com.microsoft.Teams"}}));
}

TEST_F(AudioInputActivityMonitorTest, StartAndStopManageOneWatchAndAlwaysReportAtStart) {
    activity.setStreams({{10, "us.zoom.Zoom", true}});
    monitor.start(recorder());
    monitor.start(recorder()); // a second start: one watch, two reports
    ASSERT_EQ(awaitReports(2).size(), 2u);
    EXPECT_EQ(activity.watchCount(), 1);
    monitor.stop();
    ASSERT_TRUE(activity.changes().waitUntil([&] { return activity.watchCount() == 0; }));
    // Nothing reaches the handler after a stop: a report of this change would come before the
    // next start's.
    activity.setStreams({});
    activity.notify();
    activity.setStreams({{10, "us.zoom.Zoom", true}});
    monitor.start(recorder()); // same list as before the stop: still reported
    const auto after = awaitReports(3);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2], (Report{{10, "us.zoom.Zoom"}}));
}

} // namespace
} // namespace vell::testing
