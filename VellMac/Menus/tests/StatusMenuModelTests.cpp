// The tray menu's contents for each state of the app model: the first line, the titles and
// enabled states of the dictation and notetaking items, and the listener tooltip.

#include "VellMac/Menus/StatusMenuModel.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

using Action = StatusMenuAction;

StatusMenuState ready() {
    StatusMenuState s;
    s.hasCompletedOnboarding = true;
    s.hotkeyListenerStatus = HotkeyListenerStatus(HotkeyListenerStatus::Case::listening);
    return s;
}

const StatusMenuItem* find(const std::vector<StatusMenuItem>& items, Action action) {
    for (const auto& item : items) {
        if (item.action == action) {
            return &item;
        }
    }
    return nullptr;
}

struct MenuCase {
    const char* name;
    std::function<void(StatusMenuState&)> arrange;
    std::string firstLine;
    std::string dictationTitle;
    bool dictationEnabled;
    std::string meetingTitle;
    bool meetingEnabled;
    // Empty: no pause item.
    std::string pauseTitle;
};

class StatusMenuContents : public ::testing::TestWithParam<MenuCase> {};

TEST_P(StatusMenuContents, followTheState) {
    StatusMenuState state = ready();
    GetParam().arrange(state);
    const auto items = StatusMenu::items(state);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].title, GetParam().firstLine);
    EXPECT_FALSE(items[0].enabled);
    const auto* dictation = find(items, Action::toggleDictation);
    const auto* meeting = find(items, Action::toggleMeetingCapture);
    const auto* pause = find(items, Action::toggleMeetingPause);
    ASSERT_TRUE(dictation && meeting);
    EXPECT_EQ(dictation->title, GetParam().dictationTitle);
    EXPECT_EQ(dictation->enabled, GetParam().dictationEnabled);
    EXPECT_EQ(meeting->title, GetParam().meetingTitle);
    EXPECT_EQ(meeting->enabled, GetParam().meetingEnabled);
    EXPECT_EQ(pause ? pause->title : "", GetParam().pauseTitle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusMenuContents,
    ::testing::Values(
        MenuCase{"beforeOnboarding", [](auto& s) { s.hasCompletedOnboarding = false; },
                 "Finish setup", "Start Dictation", false, "Start Notetaking", false, ""},
        MenuCase{"arming", [](auto& s) { s.phase = DictationPhase::arming(); },
                 "Getting microphone ready…", "Start Dictation", false, "Start Notetaking", false,
                 ""},
        MenuCase{"recording", [](auto& s) { s.phase = DictationPhase::recording(); }, "Listening…",
                 "Finish Dictation", true, "Start Notetaking", false, ""},
        MenuCase{"processing",
                 [](auto& s) { s.phase = DictationPhase::processing("Transcribing…"); },
                 "Transcribing…", "Start Dictation", false, "Start Notetaking", false, ""},
        MenuCase{"succeeded", [](auto& s) { s.phase = DictationPhase::succeeded("Inserted"); },
                 "Inserted", "Start Dictation", true, "Start Notetaking", true, ""},
        MenuCase{"dictationFailed", [](auto& s) { s.phase = DictationPhase::failed("x"); },
                 "Action required", "Start Dictation", true, "Start Notetaking", true, ""},
        MenuCase{"meetingPaused",
                 [](auto& s) {
                     s.meetingPhase = MeetingCapturePhase::recording(Date{});
                     s.recordingClockPaused = true;
                 },
                 "Recording paused", "Start Dictation", false, "Stop Notetaking", true,
                 "Resume Notetaking"},
        MenuCase{"meetingWithoutClock",
                 [](auto& s) { s.meetingPhase = MeetingCapturePhase::recording(Date{}); },
                 "Recording…", "Start Dictation", false, "Stop Notetaking", true,
                 "Pause Notetaking"},
        MenuCase{"meetingSaving", [](auto& s) { s.meetingPhase = MeetingCapturePhase::saving(); },
                 "Saving note…", "Start Dictation", false, "Start Notetaking", false, ""},
        MenuCase{"meetingRequesting",
                 [](auto& s) { s.meetingPhase = MeetingCapturePhase::requestingPermissions(); },
                 "Checking permissions…", "Start Dictation", false, "Start Notetaking", false, ""},
        MenuCase{"meetingCompletedWinsOverDictation",
                 [](auto& s) {
                     s.meetingPhase = MeetingCapturePhase::completed("Note saved");
                     s.phase = DictationPhase::recording();
                 },
                 "Note saved", "Finish Dictation", true, "Start Notetaking", false, ""},
        MenuCase{"permissionsNeeded",
                 [](auto& s) {
                     s.meetingPhase = MeetingCapturePhase::permissionsNeeded(
                         MeetingPermissionRequirement::microphone);
                 },
                 "Permissions needed", "Start Dictation", true, "Start Notetaking", true, ""},
        MenuCase{
            "meetingFailed", [](auto& s) { s.meetingPhase = MeetingCapturePhase::failed("x"); },
            "Notetaking needs attention", "Start Dictation", true, "Start Notetaking", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusMenuTitle, idleLinesInTheirOrder) {
    const struct {
        const char* name;
        std::function<void(StatusMenuState&)> arrange;
        std::string line;
    } cases[] = {
        {"ambient without detail",
         [](auto& s) {
             s.ambient = StatusMenuState::Ambient{"Downloading model", std::nullopt};
             s.deferredJobCount = 3;
         },
         "Downloading model"},
        {"ambient with detail",
         [](auto& s) {
             s.ambient = StatusMenuState::Ambient{"Downloading model", "42%"};
         },
         "Downloading model — 42%"},
        {"three deferred", [](auto& s) { s.deferredJobCount = 3; },
         "3 recordings waiting to be transcribed"},
        {"one deferred", [](auto& s) { s.deferredJobCount = 1; },
         "1 recording waiting to be transcribed"},
        {"listener failed",
         [](auto& s) { s.hotkeyListenerStatus = HotkeyListenerStatus::failed("grab refused"); },
         "Shortcut setup required"},
        {"ready without shortcuts", [](auto&) {}, "Ready"},
        {"ready with a shortcut", [](auto& s) { s.primaryShortcutSentence = "hold Right Ctrl"; },
         "Ready — hold Right Ctrl"},
    };
    for (const auto& c : cases) {
        StatusMenuState state = ready();
        c.arrange(state);
        EXPECT_EQ(StatusMenu::statusTitle(state), c.line) << c.name;
    }
}

TEST(StatusMenuItems, copyCalendarAndFixedItems) {
    StatusMenuState state = ready();
    auto items = StatusMenu::items(state);
    const auto* copy = find(items, Action::copyLatestTranscript);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->enabled);
    EXPECT_EQ(copy->toolTip, std::nullopt);

    state.lastTranscript = "hello";
    state.lastDeliveryDetail = "Pasted into Editor";
    const StatusMenuItem event{false, "Standup · 10:00", Action::none, true};
    items = StatusMenu::items(state, {event});
    copy = find(items, Action::copyLatestTranscript);
    EXPECT_TRUE(copy->enabled);
    EXPECT_EQ(copy->toolTip, "Pasted into Editor");
    EXPECT_NE(std::find(items.begin(), items.end(), event), items.end());
    EXPECT_EQ(items.back().title, "Quit Vell One");
    EXPECT_EQ(items[items.size() - 3].title, "Contact Support");

    state.hasCompletedOnboarding = false; // no calendar before setup is finished
    items = StatusMenu::items(state, {event});
    EXPECT_EQ(std::find(items.begin(), items.end(), event), items.end());
}

TEST(StatusMenuToolTip, namesTheListenerState) {
    const struct {
        HotkeyListenerStatus status;
        const char* text;
    } cases[] = {
        {HotkeyListenerStatus(), "Vell One — Starting…"},
        {HotkeyListenerStatus(HotkeyListenerStatus::Case::listening), "Vell One — Listening"},
        {HotkeyListenerStatus(HotkeyListenerStatus::Case::needsAccessibility),
         "Vell One — Accessibility required"},
        {HotkeyListenerStatus(HotkeyListenerStatus::Case::stopped), "Vell One — Paused"},
        {HotkeyListenerStatus::failed(""), "Vell One — Listener failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StatusMenu::toolTip(c.status), c.text);
    }
}

} // namespace
} // namespace vell
