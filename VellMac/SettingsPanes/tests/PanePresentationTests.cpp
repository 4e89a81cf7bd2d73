#include "VellMac/SettingsPanes/GeneralPresentation.hpp"
#include "VellMac/SettingsPanes/PermissionsPresentation.hpp"
#include "VellMac/SettingsPanes/StoragePresentation.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Schedule = AudioCleanupSchedule;

StorageUsageSnapshot measured() {
    StorageUsageSnapshot u;
    u.totalBytes = 3'400'000'000;
    u.modelBytes = 2'000'000'000;
    u.dictationAudioBytes = 120'000'000;
    u.meetingAndVoiceNoteBytes = 80'000'000;
    u.metadataBytes = 1'500'000;
    u.temporaryBytes = 500'000;
    u.reclaimableBytes = 45'000'000;
    return u;
}

TEST(StoragePresentationTest, rowsBeforeAndAfterTheFirstMeasurement) {
    StoragePageState state;
    auto rows = storageRows(state);
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.value, "–") << row.label;
    }
    EXPECT_FALSE(rows[2].buttonEnabled);
    EXPECT_EQ(storageFooter(state), " ");

    state.usage = measured();
    rows = storageRows(state);
    EXPECT_EQ(rows[0].value, "3.4 GB");
    EXPECT_EQ(rows[2], (StorageRow{"Saved audio", "200 MB", StorageRow::Button::freeUp, true}));
    EXPECT_EQ(rows[3].value, "2 MB");
    EXPECT_EQ(storageFooter(state), "45 MB can be removed now.");
    EXPECT_EQ(cleanupConfirmationTitle(state.usage.reclaimableBytes), "Free up 45 MB?");

    state.isWorking = true;
    EXPECT_FALSE(storageRows(state)[2].buttonEnabled);
    state.message = "Freed 45 MB";
    EXPECT_EQ(storageFooter(state), "Freed 45 MB");
}

TEST(StoragePresentationTest, zeroAndRecoveredEdges) {
    StoragePageState state;
    state.usage.recoveredItemCount = 1;
    const auto rows = storageRows(state);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].value, "0 KB");
    EXPECT_EQ(rows[4], (StorageRow{"Recovered recordings", "0 KB",
                                   StorageRow::Button::showRecovered, true}));
    EXPECT_FALSE(freeUpEnabled(state));
    EXPECT_EQ(storageFooter(state), "No audio is ready for cleanup.");
    EXPECT_EQ(cleanupConfirmationTitle(0), "Free up 0 KB?");
}

// Changing the retention while automatic cleanup is on deletes audio at once: a change that lets
// more audio go is confirmed first.
TEST(StoragePresentationTest, retentionChangesThatDeleteAudioAreConfirmed) {
    const struct {
        const char* name;
        RetentionSettings before, after;
        bool confirms;
    } cases[] = {
        {"a shorter schedule with cleanup on",
         {true, Schedule::thirtyDays, Schedule::never},
         {true, Schedule::sevenDays, Schedule::never},
         true},
        {"never to a timed schedule",
         {true, Schedule::never, Schedule::never},
         {true, Schedule::never, Schedule::thirtyDays},
         true},
        {"a longer schedule",
         {true, Schedule::sevenDays, Schedule::never},
         {true, Schedule::thirtyDays, Schedule::never},
         false},
        {"to never",
         {true, Schedule::sevenDays, Schedule::sevenDays},
         {true, Schedule::never, Schedule::sevenDays},
         false},
        {"cleanup off: only measured again",
         {false, Schedule::never, Schedule::never},
         {false, Schedule::sevenDays, Schedule::never},
         false},
        {"turning cleanup on with a timed schedule",
         {false, Schedule::never, Schedule::thirtyDays},
         {true, Schedule::never, Schedule::thirtyDays},
         true},
        {"turning cleanup on with nothing timed",
         {false, Schedule::never, Schedule::never},
         {true, Schedule::never, Schedule::never},
         false},
        {"turning cleanup off",
         {true, Schedule::sevenDays, Schedule::never},
         {false, Schedule::sevenDays, Schedule::never},
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(retentionChangeConfirmation(c.before, c.after).has_value(), c.confirms) << c.name;
    }
    EXPECT_EQ(retentionChangeConfirmation({true, Schedule::thirtyDays, Schedule::never},
                                          {true, Schedule::sevenDays, Schedule::never})
                  ->title,
              "Remove dictation audio older than 7 days?");
}

TEST(GeneralPresentationTest, loginFooterAndButton) {
    using S = LaunchAtLoginState;
    const struct {
        S state;
        const char* message;
        bool toggle;
        const char* footer;
    } cases[] = {
        {S::disabled, "", false, ""},
        {S::enabled, "", true, ""},
        {S::requiresApproval, "", true, "Allow Vell One in Login Items to finish setup."},
        {S::unavailable, "boom", false,
         "Login Items are currently unavailable. Try turning it on again, or open Login "
         "Items."},
        {S::disabled, "boom", false, "Couldn’t update Login Items."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loginFooter(c.state, c.message), c.footer);
        EXPECT_EQ(showsOpenLoginItems(c.state, c.message), *c.footer != '\0');
        EXPECT_EQ(launchAtLoginIsRequested(c.state), c.toggle);
    }
}

TEST(PermissionsPresentationTest, rowsFollowTheDesktop) {
    PermissionsPageState state;
    state.permissions = {MicrophonePermissionState::authorized, true, true};
    PermissionsPresentation page(state);
    auto rows = page.rows();
    ASSERT_EQ(rows.size(), 4u); // no automation on this desktop
    for (const auto& row : rows) {
        EXPECT_EQ(row.status, PermissionsPresentation::granted()) << row.label;
        EXPECT_FALSE(row.button) << row.label;
    }

    state.permissions = {MicrophonePermissionState::denied, false, false};
    state.x11Session = false;
    rows = page.rows();
    EXPECT_EQ(rows[0].button->action, PermissionAction::requestMicrophone);
    EXPECT_EQ(rows[1].button->action, PermissionAction::refreshPermissions);
    EXPECT_EQ(rows[2].button->title, "Turn On");
    EXPECT_EQ(rows[2].button->action, PermissionAction::enableAccessibility);
    EXPECT_EQ(rows[3].status->text, "Needs an X11 session");
    EXPECT_EQ(page.permissionsFooter().size(), 2u);

    state.permissions.microphone = MicrophonePermissionState::restricted;
    EXPECT_EQ(page.rows()[0].status->text, "Unavailable");
    EXPECT_FALSE(page.rows()[0].button);
}

TEST(PermissionsPresentationTest, automationWhereTheDesktopHasIt) {
    using E = SystemEventsPermissionState;
    PermissionsPageState state;
    PermissionsPresentation page(state);
    const struct {
        E permission;
        bool requesting;
        std::optional<std::string> button;
        bool enabled;
    } cases[] = {
        {E::notDetermined, false, "Allow", true},
        {E::denied, false, "Open Settings", true},
        {E::notDetermined, true, "Waiting for approval…", false},
        {E::granted, false, std::nullopt, true},
    };
    for (const auto& c : cases) {
        state.systemEventsPermission = c.permission;
        state.isRequestingSystemEventsPermission = c.requesting;
        const auto rows = page.rows();
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[4].label, "Automation");
        EXPECT_EQ(rows[4].button ? std::optional(rows[4].button->title) : std::nullopt, c.button);
        if (rows[4].button) {
            EXPECT_EQ(rows[4].button->enabled, c.enabled);
        }
    }
}

TEST(PermissionsPresentationTest, listenerAndDiagnostics) {
    using L = HotkeyListenerStatus;
    PermissionsPageState state;
    PermissionsPresentation page(state);
    state.hotkeyListenerStatus = L(L::Case::stopped);
    EXPECT_TRUE(page.showsHotkeyListenerRecovery());
    EXPECT_EQ(page.hotkeyListenerStatusLine().text, "Paused");
    EXPECT_EQ(page.hotkeyListenerFooter(), "Shortcut listening is paused.");
    state.shortcutCaptureIsActive = true;
    EXPECT_FALSE(page.showsHotkeyListenerRecovery());
    state.hotkeyListenerStatus = L::failed("The X server refused the key grab.");
    EXPECT_TRUE(page.showsHotkeyListenerRecovery());
    EXPECT_EQ(page.hotkeyListenerStatusLine().text, "Listener failed");
    EXPECT_EQ(page.hotkeyListenerFooter(), "The X server refused the key grab.");
    state.hotkeyListenerStatus = L(L::Case::needsAccessibility);
    EXPECT_FALSE(page.showsHotkeyListenerRecovery());

    state.diagnosticsConsent = DiagnosticsConsent::crashOnly;
    EXPECT_TRUE(page.showsAlsoShareErrorReports());
    EXPECT_TRUE(page.diagnosticsExplanation().starts_with("Shares crash reports and daily"));
    state.diagnosticsConsent = DiagnosticsConsent::crashesAndErrors;
    EXPECT_FALSE(page.showsAlsoShareErrorReports());
    EXPECT_TRUE(page.diagnosticsExplanation().starts_with("Shares crash and error reports"));
}

} // namespace
} // namespace vell
