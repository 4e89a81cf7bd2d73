#pragma once

// The panel view's rules: which surface it shows, the capsule's phase, the finish button's
// effect, when a card offers "Copy Latest Transcript", the accessibility label, the content
// window's sizes, and the meeting auto-stop countdown's texts. Pure; any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellMac/AppModel/AppModelRecords.hpp"
#include "VellMac/AppModel/DictationStatus.hpp"
#include "VellMac/Panel/HUDPanelWindow.hpp"
#include "VellMac/Panel/LauncherHosting.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

enum class HUDSurface { launcher, meeting, notice, failure, capsule };

HUDSurface hudSurface(CommandFeatureState commandState, bool launcherAttached,
                      const MeetingCapturePhase& meetingPhase,
                      const std::optional<DictationStatusNotice>& notice,
                      const DictationPhase& phase);

// "Vell One Launcher controls", "Vell One dictation controls" or "Vell One notetaker controls".
std::string_view hudAccessibilityLabel(CommandFeatureState commandState,
                                       const MeetingCapturePhase& meetingPhase);

struct HUDCapsuleLook {
    enum class Kind { recording, confirmation, processing } kind = Kind::processing;
    bool isLocked = false;
    std::string text;
    friend bool operator==(const HUDCapsuleLook&, const HUDCapsuleLook&) = default;
};
HUDCapsuleLook hudCapsuleLook(const DictationPhase& phase, bool isLocked);

// What the capsule's finish button does, read from the app model's own phase at the tap.
enum class HUDFinishAction { beginLockedDictation, stopAndProcess, nothing };
HUDFinishAction hudFinishAction(const DictationPhase& modelPhase);

inline constexpr std::string_view copyLatestTranscriptTitle = "Copy Latest Transcript";
inline constexpr std::string_view insertFailurePrefix =
    "Couldn\u2019t insert or copy the transcript.";
inline constexpr std::string_view failureFallbackTitle = "Dictation failed";
bool noticeOffersCopy(DictationStatusNotice notice, const std::string& lastTranscript);
bool failureOffersCopy(const std::string& message, const std::string& lastTranscript);

// The content window: the canvas the view lays out in, and the window size that fits a
// measured content (the width even, 16 points added each way).
inline constexpr HUDSize hudCanvas{640, 420};
HUDSize hudRequestedSize(HUDSize content);
// The size to apply now: the requested one when the panel is not in use (hidden, ignoring the
// mouse) or motion is reduced, else never smaller than now (a shrink comes later).
HUDSize hudFitTarget(HUDSize current, HUDSize requested, bool windowVisible, bool ignoresMouse,
                     bool reduceMotion);

// Why a meeting is about to be stopped, and when.
struct MeetingAutoStopCountdown {
    struct Reason {
        enum class Kind { callEnded, silence } kind = Kind::silence;
        std::optional<std::string> applicationName; // callEnded
        int minutes = 0;                            // silence
        friend bool operator==(const Reason&, const Reason&) = default;
    };
    Reason reason;
    Date deadline;

    // "No speech for 5 minutes", "Zoom call ended", "Call ended".
    std::string title() const;
    std::string_view symbol() const;
    friend bool operator==(const MeetingAutoStopCountdown&,
                           const MeetingAutoStopCountdown&) = default;
};
// The time left, counted down to zero: "4:59", "1:02:03", "0:00".
std::string countdownTimerText(const MeetingAutoStopCountdown& countdown, Date now);
// What the notice announces when it appears.
std::string meetingAutoStopAnnouncement(const MeetingAutoStopCountdown& countdown, Date now);

} // namespace vell
