#include "VellMac/Panel/HUDViewRules.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using S = CommandFeatureState;
using Phase = DictationPhase;

TEST(HUDViewRulesTest, TheFirstSurfaceRuleThatHoldsDecides) {
    const auto recordingMeeting = MeetingCapturePhase::recording(Date());
    const auto idleMeeting = MeetingCapturePhase::idle();
    struct Case {
        const char* name;
        S command;
        bool attached;
        MeetingCapturePhase meeting;
        std::optional<DictationStatusNotice> notice;
        Phase phase;
        HUDSurface expected;
    };
    const Case cases[] = {
        {"launcher", S::search, true, recordingMeeting, DictationStatusNotice::historyNotSaved,
         Phase::failed("x"), HUDSurface::launcher},
        {"launcher state without controller",
         S::search,
         false,
         idleMeeting,
         {},
         Phase::recording(),
         HUDSurface::capsule},
        {"meeting wins over notice", S::idle, true, MeetingCapturePhase::saving(),
         DictationStatusNotice::historyNotSaved, Phase::idle(), HUDSurface::meeting},
        {"notice wins over failure", S::idle, false, idleMeeting,
         DictationStatusNotice::styleUnavailable, Phase::failed("x"), HUDSurface::notice},
        {"failure", S::idle, false, idleMeeting, {}, Phase::failed("x"), HUDSurface::failure},
        {"recording", S::idle, false, idleMeeting, {}, Phase::recording(), HUDSurface::capsule},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hudSurface(c.command, c.attached, c.meeting, c.notice, c.phase), c.expected);
    }
    EXPECT_EQ(hudAccessibilityLabel(S::search, idleMeeting), "Vell One Launcher controls");
    EXPECT_EQ(hudAccessibilityLabel(S::idle, idleMeeting), "Vell One dictation controls");
    EXPECT_EQ(hudAccessibilityLabel(S::idle, recordingMeeting), "Vell One notetaker controls");
}

TEST(HUDViewRulesTest, CapsuleLookAndFinishActionFollowThePhase) {
    using K = HUDCapsuleLook::Kind;
    EXPECT_EQ(hudCapsuleLook(Phase::succeeded("Inserted"), true),
              (HUDCapsuleLook{K::confirmation, false, "Inserted"}));
    EXPECT_EQ(hudCapsuleLook(Phase::recording(), true), (HUDCapsuleLook{K::recording, true, {}}));
    for (const auto& phase :
         {Phase::idle(), Phase::arming(), Phase::processing("p"), Phase::failed("f")}) {
        EXPECT_EQ(hudCapsuleLook(phase, true).kind, K::processing);
    }
    EXPECT_EQ(hudFinishAction(Phase::idle()), HUDFinishAction::beginLockedDictation);
    EXPECT_EQ(hudFinishAction(Phase::succeeded("x")), HUDFinishAction::beginLockedDictation);
    EXPECT_EQ(hudFinishAction(Phase::failed("x")), HUDFinishAction::beginLockedDictation);
    EXPECT_EQ(hudFinishAction(Phase::recording()), HUDFinishAction::stopAndProcess);
    EXPECT_EQ(hudFinishAction(Phase::arming()), HUDFinishAction::nothing);
    EXPECT_EQ(hudFinishAction(Phase::processing("x")), HUDFinishAction::nothing);
}

TEST(HUDViewRulesTest, CopyLatestTranscriptOnlyForDeliveryProblemsWithATranscript) {
    using N = DictationStatusNotice;
    EXPECT_TRUE(noticeOffersCopy(N::historyNotSaved, "hello"));
    EXPECT_TRUE(noticeOffersCopy(N::deliveryUnconfirmed, "hello"));
    EXPECT_FALSE(noticeOffersCopy(N::deliveryUnconfirmed, ""));
    for (auto notice : {N::meetingCaptureActive, N::dictionaryUnavailable, N::styleUnavailable}) {
        EXPECT_FALSE(noticeOffersCopy(notice, "hello"));
    }
    const std::string insertFailure = "Couldn\u2019t insert or copy the transcript. Try again.";
    EXPECT_TRUE(failureOffersCopy(insertFailure, "hello"));
    EXPECT_FALSE(failureOffersCopy(insertFailure, ""));
    EXPECT_FALSE(failureOffersCopy("Oops. Couldn\u2019t insert or copy the transcript.", "hello"));
    EXPECT_FALSE(failureOffersCopy("Couldn't insert or copy the transcript.", "hello"));
}

TEST(HUDViewRulesTest, TheWindowFitsTheContentGrowingAtOnceAndShrinkingLater) {
    EXPECT_EQ(hudRequestedSize({301.2, 47.3}), (HUDSize{318, 64}));
    EXPECT_EQ(hudRequestedSize({300, 47}), (HUDSize{316, 63}));
    const HUDSize shown{400, 80};
    const HUDSize smaller = hudRequestedSize({201, 40});
    EXPECT_EQ(smaller, (HUDSize{218, 56}));
    EXPECT_EQ(hudFitTarget(shown, smaller, true, false, false), shown);
    EXPECT_EQ(hudFitTarget(shown, smaller, true, false, true), smaller);
    EXPECT_EQ(hudFitTarget(shown, smaller, false, false, false), smaller);
    EXPECT_EQ(hudFitTarget(shown, smaller, true, true, false), smaller);
    EXPECT_EQ(hudFitTarget({200, 40}, {300, 90}, true, false, false), (HUDSize{300, 90}));
    EXPECT_EQ(hudFitTarget({500, 40}, {300, 90}, true, false, false), (HUDSize{500, 90}));
}

TEST(HUDViewRulesTest, AutoStopCountdownTexts) {
    using R = MeetingAutoStopCountdown::Reason;
    const Date now(1000);
    const MeetingAutoStopCountdown silence{{R::Kind::silence, std::nullopt, 5}, now + 42.5};
    const MeetingAutoStopCountdown zoom{{R::Kind::callEnded, "Zoom", 0}, now + 3723};
    const MeetingAutoStopCountdown passed{{R::Kind::callEnded, std::nullopt, 0}, now - 10};
    EXPECT_EQ(silence.title(), "No speech for 5 minutes");
    EXPECT_EQ(silence.symbol(), "waveform");
    EXPECT_EQ(zoom.title(), "Zoom call ended");
    EXPECT_EQ(passed.title(), "Call ended");
    EXPECT_EQ(passed.symbol(), "phone.down");
    EXPECT_EQ(countdownTimerText(silence, now), "0:43");
    EXPECT_EQ(countdownTimerText(zoom, now), "1:02:03");
    EXPECT_EQ(countdownTimerText(passed, now), "0:00");
    EXPECT_EQ(meetingAutoStopAnnouncement(silence, now),
              "No speech for 5 minutes. Notes will be saved in 43 seconds unless you keep "
              "recording.");
    EXPECT_EQ(meetingAutoStopAnnouncement(passed, now),
              "Call ended. Notes will be saved in 0 seconds unless you keep recording.");
}

} // namespace
} // namespace vell
