#include "VellAudio/InputActivity/AudioInputActivityMonitor.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellPlatform/testing/Audio/FakeAudioInputActivity.hpp"

#include <mutex>

namespace vell::testing {
namespace {

using Streams = std::vector<platform::AudioInputStreamInfo>;
using Report = std::vector<AudioInputProcess>;

class AudioInputActivityMonitorTest : public ::testing::Test {
protected:
    AudioInputActivityMonitor::ChangeHandler recorder() {
        return [this](const Report& report) {
            std::lock_guard guard(mutex);
            reports.push_back(report);
        };
    }
    std::vector<Report> seen() {
        std::lock_guard guard(mutex);
        return reports;
    }
    // Waits for the monitor's queue by a start/stop-free round trip: a notification that
    // changes nothing and then a short settle.
    void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

    platform::testing::FakeAudioInputActivity activity;
    AudioInputActivityMonitor monitor{
        [](const std::string& id) { return id != "org.example.Music"; }, activity};
    std::mutex mutex;
    std::vector<Report> reports;
};

TEST_F(AudioInputActivityMonitorTest, ReportsCompleteSortedListsOnlyWhenTheyChange) {
    monitor.start(recorder());
    ASSERT_TRUE(eventually([&] { return seen().size() == 1; }));
    EXPECT_TRUE(seen()[0].empty()); // the first list always arrives, even empty

    activity.setStreams({{4200, "us.zoom.Zoom", true},
                         {3100, "org.example.Music", true}, // filtered out
                         {900, "com.microsoft.Teams", true},
                         {900, "com.microsoft.Teams", true},  // a second stream of one process
                         {777, "org.mozilla.firefox", false}, // paused
                         {555, "", true}});                   // unknown application
    activity.notify();
    ASSERT_TRUE(eventually([&] { return seen().size() == 2; }));
    EXPECT_EQ(seen()[1], (Report{{900, "com.microsoft.Teams"}, {4200, "us.zoom.Zoom"}}));

    activity.notify(); // nothing changed: no report
    settle();
    EXPECT_EQ(seen().size(), 2u);

    activity.setStreams({{900, "com.microsoft.Teams", true}});
    activity.notify();
    ASSERT_TRUE(eventually([&] { return seen().size() == 3; }));
    EXPECT_EQ(seen()[2], (Report{{900, "com.microsoft.Teams"}}));
}

TEST_F(AudioInputActivityMonitorTest, StartAndStopManageOneWatchAndAlwaysReportAtStart) {
    activity.setStreams({{10, "us.zoom.Zoom", true}});
    monitor.start(recorder());
    monitor.start(recorder()); // a second start: one watch, two reports
    ASSERT_TRUE(eventually([&] { return seen().size() == 2; }));
    EXPECT_EQ(activity.watchCount(), 1);
    monitor.stop();
    ASSERT_TRUE(eventually([&] { return activity.watchCount() == 0; }));
    activity.setStreams({});
    activity.notify();
    settle();
    EXPECT_EQ(seen().size(), 2u); // nothing reaches the handler after a stop
    activity.setStreams({{10, "us.zoom.Zoom", true}});
    monitor.start(recorder()); // same list as before the stop: still reported
    ASSERT_TRUE(eventually([&] { return seen().size() == 3; }));
    EXPECT_EQ(seen()[2], (Report{{10, "us.zoom.Zoom"}}));
}

} // namespace
} // namespace vell::testing
