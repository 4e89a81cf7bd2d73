#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMac/AppModel/DesktopPermissionClient.hpp"
#include "VellPlatform/testing/DesktopPermissions/FakeDesktopPermissions.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(DesktopPermissionClientTest, permissionsFollowTheDesktop) {
    auto desktop = std::make_shared<platform::testing::FakeDesktopPermissions>();
    bool sound = false;
    const PermissionClient client = makeDesktopPermissionClient([&] { return sound; }, desktop);
    EXPECT_EQ(client.snapshot(),
              (PermissionSnapshot{MicrophonePermissionState::denied, false, false}));
    sound = true;
    client.openPrivacySettings("Microphone"); // nothing to open here
    EXPECT_EQ(desktop->enableCalls, 0);
    client.openPrivacySettings("Accessibility"); // the application switches the bus on
    EXPECT_EQ(client.snapshot(),
              (PermissionSnapshot{MicrophonePermissionState::authorized, true, true}));

    ManualExecutor main;
    auto status = spawn(main, client.systemEventsStatus());
    auto request = spawn(main, client.requestSystemEvents());
    auto microphone = spawn(main, client.requestMicrophone());
    main.runUntilIdle();
    EXPECT_EQ(status.result(), SystemEventsPermissionState::unavailable);
    EXPECT_EQ(request.result(), SystemEventsPermissionState::unavailable);
    EXPECT_TRUE(microphone.result());
}

} // namespace
} // namespace vell
