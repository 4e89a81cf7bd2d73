// Launch at login as the screens see it: the state's names, and the journey of switching it on
// and off through the centre over a real autostart entry and over a login item that fails or
// waits for approval.

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMac/Launch/LaunchAtLoginCenter.hpp"
#include "VellPlatform/testing/LaunchAtLogin/FakeLoginItem.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vell {
namespace {

using platform::LoginItemStatus;

TEST(LaunchAtLoginState, namesAndRequestedFlag) {
    const struct {
        LaunchAtLoginState state;
        const char* raw;
        const char* display;
        bool requested;
    } cases[] = {
        {LaunchAtLoginState::disabled, "disabled", "Off", false},
        {LaunchAtLoginState::enabled, "enabled", "Enabled", true},
        {LaunchAtLoginState::requiresApproval, "requiresApproval",
         "Needs approval in System Settings", true},
        {LaunchAtLoginState::unavailable, "unavailable", "Not available", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.state), c.raw);
        EXPECT_EQ(displayName(c.state), c.display);
        EXPECT_EQ(isRequested(c.state), c.requested) << c.raw;
        EXPECT_EQ(launchAtLoginStateFromRawValue(c.raw), c.state);
    }
    EXPECT_EQ(launchAtLoginStateFromRawValue("Enabled"), std::nullopt);
    EXPECT_EQ(launchAtLoginStateFromRawValue(""), std::nullopt);
}

TEST(LaunchAtLoginState, aMissingEntryReadsAsOff) {
    EXPECT_EQ(launchAtLoginState(LoginItemStatus::notFound), LaunchAtLoginState::disabled);
    EXPECT_EQ(launchAtLoginState(LoginItemStatus::notRegistered), LaunchAtLoginState::disabled);
    EXPECT_EQ(launchAtLoginState(LoginItemStatus::requiresApproval),
              LaunchAtLoginState::requiresApproval);
}

TEST(LaunchAtLoginCenter, switchingOnAndOffWritesAndRemovesTheAutostartEntry) {
    vell::testing::TemporaryFolder folder;
    const auto entry = folder.path() / "config/autostart/vell-one.desktop";
    int opened = 0;
    LaunchAtLoginCenter center(
        std::make_shared<platform::XDGAutostartLoginItem>(entry, "/opt/vell/bin/vell-one"),
        [&] { ++opened; });
    EXPECT_EQ(center.state(), LaunchAtLoginState::disabled);
    center.setEnabled(true);
    EXPECT_EQ(center.state(), LaunchAtLoginState::enabled);
    EXPECT_TRUE(std::filesystem::exists(entry));
    center.setEnabled(false);
    EXPECT_EQ(center.state(), LaunchAtLoginState::disabled);
    EXPECT_FALSE(std::filesystem::exists(entry));
    center.openSystemSettings();
    EXPECT_EQ(opened, 1);
}

TEST(LaunchAtLoginCenter, aWaitingApprovalIsRequestedAndAFailureIsThrownUnchanged) {
    auto item = std::make_shared<platform::testing::FakeLoginItem>();
    LaunchAtLoginCenter center(item, nullptr);
    item->current = LoginItemStatus::requiresApproval;
    EXPECT_TRUE(isRequested(center.state()));

    item->current = LoginItemStatus::notRegistered;
    item->failure = "The autostart folder is read-only.";
    try {
        center.setEnabled(true);
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The autostart folder is read-only.");
    }
    EXPECT_EQ(center.state(), LaunchAtLoginState::disabled);
    center.openSystemSettings(); // nothing to open: nothing happens
}

TEST(LaunchAtLoginCenter, withoutALoginItemItIsUnavailable) {
    LaunchAtLoginCenter center(nullptr, nullptr);
    EXPECT_EQ(center.state(), LaunchAtLoginState::unavailable);
    EXPECT_THROW(center.setEnabled(true), std::runtime_error);
}

} // namespace
} // namespace vell
