#include "VellMac/AppModel/AppModelRecords.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(AppModelRecordsTest, dictationPhases) {
    EXPECT_TRUE(DictationPhase::succeeded("Copied to clipboard").isCopyConfirmation());
    for (const auto& phase :
         {DictationPhase::succeeded("Transcript saved"),
          DictationPhase::processing("Copied to clipboard"),
          DictationPhase::failed("Copied to clipboard"), DictationPhase::idle()}) {
        EXPECT_FALSE(phase.isCopyConfirmation());
    }
    EXPECT_EQ(DictationPhase::processing("a"), DictationPhase::processing("a"));
    EXPECT_NE(DictationPhase::processing("a"), DictationPhase::succeeded("a"));
    EXPECT_NE(DictationPhase::processing("a"), DictationPhase::processing("b"));
    const struct {
        DictationPhase phase;
        bool busy;
    } cases[] = {{DictationPhase::idle(), false},         {DictationPhase::arming(), true},
                 {DictationPhase::recording(), true},     {DictationPhase::processing(""), true},
                 {DictationPhase::succeeded("x"), false}, {DictationPhase::failed("x"), false}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.phase.isBusy(), c.busy);
    }
}

TEST(AppModelRecordsTest, meetingPhases) {
    EXPECT_NE(MeetingCapturePhase::recording(Date(1)), MeetingCapturePhase::recording(Date(2)));
    EXPECT_NE(MeetingCapturePhase::permissionsNeeded(MeetingPermissionRequirement::microphone),
              MeetingCapturePhase::permissionsNeeded(MeetingPermissionRequirement::systemAudio));
    EXPECT_EQ(MeetingCapturePhase::completed("x"), MeetingCapturePhase::completed("x"));
    EXPECT_TRUE(MeetingCapturePhase::saving().isBusy());
    EXPECT_TRUE(MeetingCapturePhase::requestingPermissions().isBusy());
    EXPECT_FALSE(
        MeetingCapturePhase::permissionsNeeded(MeetingPermissionRequirement::microphone).isBusy());
}

TEST(AppModelRecordsTest, permissionRequirements) {
    using R = MeetingPermissionRequirement;
    EXPECT_EQ(privacyPane(R::systemAudio), "ScreenCapture");
    EXPECT_EQ(privacyPane(R::microphone), "Microphone");
    EXPECT_EQ(privacyPane(R::relaunchForSystemAudio), std::nullopt);
    EXPECT_EQ(title(R::relaunchForSystemAudio), "Relaunch needed");
    EXPECT_EQ(actionTitle(R::relaunchForSystemAudio), "Relaunch Vell One");
    EXPECT_EQ(symbol(R::microphone), "lock.fill");
    EXPECT_NE(guidanceDetail(R::systemAudio).find("turn on Vell One in the upper"),
              std::string::npos);
}

TEST(AppModelRecordsTest, hotkeyListenerStatus) {
    using C = HotkeyListenerStatus::Case;
    EXPECT_TRUE(HotkeyListenerStatus(C::listening).isReady());
    EXPECT_FALSE(HotkeyListenerStatus(C::stopped).isReady());
    EXPECT_EQ(HotkeyListenerStatus(C::stopped).displayName(), "Paused");
    EXPECT_EQ(HotkeyListenerStatus::failed("").guidance(), "");
    EXPECT_EQ(HotkeyListenerStatus::failed("boom").guidance(), "boom");
    EXPECT_EQ(HotkeyListenerStatus::failed("boom").displayName(), "Listener failed");
    EXPECT_NE(HotkeyListenerStatus::failed("a"), HotkeyListenerStatus::failed("b"));
}

TEST(AppModelRecordsTest, noteWindowRequestsAreAlwaysNew) {
    const NoteWindowSource source{ArtifactID{UUID::random()}, NoteKind::meeting};
    EXPECT_NE(NoteWindowRequest(source, NoteWindowPresentation::review),
              NoteWindowRequest(source, NoteWindowPresentation::review));
    EXPECT_NE(source, (NoteWindowSource{source.id, NoteKind::voiceNote}));
    EXPECT_TRUE(minimizesMainWindow(NoteWindowPresentation::recording));
    EXPECT_FALSE(minimizesMainWindow(NoteWindowPresentation::review));
}

TEST(AppModelRecordsTest, downloadEstimates) {
    const struct {
        ModelDownloadMetrics metrics;
        std::optional<double> seconds;
    } cases[] = {
        {{100, 1100, 100.0}, 10.0},
        {{2000, 1000, 50.0}, 0.0},
        {{0, 1000, 0.0}, std::nullopt},
        {{0, 1000, -1.0}, std::nullopt},
        {{0, 1000, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.metrics.estimatedSecondsRemaining(), c.seconds);
    }
}

TEST(AppModelRecordsTest, freshFrontiers) {
    const MeetingLiveFrontier a(ArtifactID{UUID::random()});
    EXPECT_FALSE(a.settled || a.speakerSettled);
    EXPECT_NE(a, MeetingLiveFrontier(ArtifactID{UUID::random()}));
}

TEST(AppModelRecordsTest, speculativeCheckpoints) {
    EXPECT_EQ(SpeculativeDictationResult{SpeculativeDictationResult::Unavailable{}}.checkpointURL(),
              std::nullopt);
    const SpeculativeDictationResult unavailable{SpeculativeDictationResult::Unavailable{
        URL::fileURL("/tmp/checkpoint.caf"),
        SpeculativeDictationResult::unavailableDetail("vell.ModelStoreError")}};
    EXPECT_EQ(unavailable.checkpointURL(), URL::fileURL("/tmp/checkpoint.caf"));
    EXPECT_EQ(std::get<SpeculativeDictationResult::Unavailable>(unavailable.outcome).detail,
              "checkpoint or local analysis unavailable (vell.ModelStoreError)");
}

} // namespace
} // namespace vell
