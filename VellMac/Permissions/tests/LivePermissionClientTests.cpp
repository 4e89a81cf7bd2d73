// Permission snapshots on this desktop from fake probes: the microphone from the sound-source
// probe (never asked on the main thread, one check at a time, changes announced), the
// accessibility bus from the desktop, automation never available.

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMac/Permissions/LivePermissionClient.hpp"
#include "VellMac/Permissions/SoundSourceProbe.hpp"
#include "VellPlatform/testing/DesktopPermissions/FakeDesktopPermissions.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vell {
namespace {

using Mic = MicrophonePermissionState;

struct Fixture {
    Fixture() {
        probe = SoundSourceProbe::make(main, background, [this] {
            ++checks;
            if (serverFails) {
                throw std::runtime_error("no sound server");
            }
            return sourcePresent;
        });
        probe->onChange = [this] { ++changes; };
        client = makeLivePermissionClient(probe, desktop);
    }
    ~Fixture() { settle(); }
    // Runs the background check and its return to the main thread.
    void settle() {
        while (main.runUntilIdle() + background.runUntilIdle() > 0) {
        }
    }
    ManualExecutor main, background;
    std::shared_ptr<platform::testing::FakeDesktopPermissions> desktop =
        std::make_shared<platform::testing::FakeDesktopPermissions>();
    bool sourcePresent = true;
    bool serverFails = false;
    int checks = 0;
    int changes = 0;
    std::shared_ptr<SoundSourceProbe> probe;
    PermissionClient client;
};

TEST(LivePermissionClient, snapshotsFollowTheProbesWithoutWaitingOnTheSoundServer) {
    const struct {
        const char* name;
        bool source, serverFails, accessibility;
        PermissionSnapshot settled;
    } cases[] = {
        {"source and bus", true, false, true, {Mic::authorized, true, true}},
        {"no source", false, false, false, {Mic::denied, false, false}},
        {"sound server unreachable", true, true, true, {Mic::denied, true, false}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.sourcePresent = c.source;
        f.serverFails = c.serverFails;
        f.desktop->accessibility = c.accessibility;
        // The first sample comes back at once, before the sound server has answered.
        EXPECT_EQ(f.client.snapshot().microphone, Mic::notDetermined) << c.name;
        EXPECT_EQ(f.checks, 0) << c.name;
        f.settle();
        EXPECT_EQ(f.changes, 1) << c.name;
        EXPECT_EQ(f.client.snapshot(), c.settled) << c.name;
    }
}

TEST(LivePermissionClient, oneCheckAtATimeAndAChangeIsAnnounced) {
    Fixture f;
    f.client.snapshot();
    f.client.snapshot();
    f.client.snapshot();
    f.settle();
    EXPECT_EQ(f.checks, 1);
    f.sourcePresent = false;                                    // the last source went away
    EXPECT_EQ(f.client.snapshot().microphone, Mic::authorized); // the kept answer
    f.settle();
    EXPECT_EQ(f.changes, 2);
    EXPECT_EQ(f.client.snapshot().microphone, Mic::denied);
    f.settle();
    EXPECT_EQ(f.changes, 2); // the same answer again is no change
}

TEST(LivePermissionClient, requestsAskAfreshAndAutomationIsNeverAvailable) {
    Fixture f;
    f.sourcePresent = false;
    auto microphone = spawn(f.main, f.client.requestMicrophone());
    auto automation = spawn(f.main, f.client.requestSystemEvents());
    f.settle();
    EXPECT_FALSE(microphone.result());
    EXPECT_EQ(automation.result(), SystemEventsPermissionState::unavailable);
    f.client.openPrivacySettings("Accessibility"); // switches the bus on
    EXPECT_TRUE(f.client.snapshot().accessibility);
}

} // namespace
} // namespace vell
