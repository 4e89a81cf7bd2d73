#include "VellMac/Panel/HUDViewRules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vell {

HUDSurface hudSurface(CommandFeatureState commandState, bool launcherAttached,
                      const MeetingCapturePhase& meetingPhase,
                      const std::optional<DictationStatusNotice>& notice,
                      const DictationPhase& phase) {
    if (commandState != CommandFeatureState::idle && launcherAttached) {
        return HUDSurface::launcher;
    }
    if (meetingPhase.phaseCase() != MeetingCapturePhase::Case::idle) {
        return HUDSurface::meeting;
    }
    if (notice) {
        return HUDSurface::notice;
    }
    if (phase.phaseCase() == DictationPhase::Case::failed) {
        return HUDSurface::failure;
    }
    return HUDSurface::capsule;
}

std::string_view hudAccessibilityLabel(CommandFeatureState commandState,
                                       const MeetingCapturePhase& meetingPhase) {
    if (commandState != CommandFeatureState::idle) {
        return "Vell One Launcher controls";
    }
    if (meetingPhase.phaseCase() == MeetingCapturePhase::Case::idle) {
        return "Vell One dictation controls";
    }
    return "Vell One notetaker controls";
}

HUDCapsuleLook hudCapsuleLook(const DictationPhase& phase, bool isLocked) {
    switch (phase.phaseCase()) {
    case DictationPhase::Case::succeeded:
        return {HUDCapsuleLook::Kind::confirmation, false, phase.text()};
    case DictationPhase::Case::recording:
        return {HUDCapsuleLook::Kind::recording, isLocked, {}};
    default:
        return {HUDCapsuleLook::Kind::processing, false, {}};
    }
}

HUDFinishAction hudFinishAction(const DictationPhase& modelPhase) {
    switch (modelPhase.phaseCase()) {
    case DictationPhase::Case::idle:
    case DictationPhase::Case::succeeded:
    case DictationPhase::Case::failed:
        return HUDFinishAction::beginLockedDictation;
    case DictationPhase::Case::recording:
        return HUDFinishAction::stopAndProcess;
    case DictationPhase::Case::arming:
    case DictationPhase::Case::processing:
        return HUDFinishAction::nothing;
    }
    return HUDFinishAction::nothing;
}

bool noticeOffersCopy(DictationStatusNotice notice, const std::string& lastTranscript) {
    return (notice == DictationStatusNotice::historyNotSaved ||
            notice == DictationStatusNotice::deliveryUnconfirmed) &&
           !lastTranscript.empty();
}

bool failureOffersCopy(const std::string& message, const std::string& lastTranscript) {
    return message.rfind(insertFailurePrefix, 0) == 0 && !lastTranscript.empty();
}

HUDSize hudRequestedSize(HUDSize content) {
    return {std::ceil(content.width / 2) * 2 + 16, std::ceil(content.height) + 16};
}

HUDSize hudFitTarget(HUDSize current, HUDSize requested, bool windowVisible, bool ignoresMouse,
                     bool reduceMotion) {
    if (reduceMotion || !windowVisible || ignoresMouse) {
        return requested;
    }
    return {std::max(current.width, requested.width), std::max(current.height, requested.height)};
}

std::string MeetingAutoStopCountdown::title() const {
    if (reason.kind == Reason::Kind::silence) {
        return fmt::format("No speech for {} minutes", reason.minutes);
    }
    if (reason.applicationName) {
        return *reason.applicationName + " call ended";
    }
    return "Call ended";
}

std::string_view MeetingAutoStopCountdown::symbol() const {
    return reason.kind == Reason::Kind::callEnded ? "phone.down" : "waveform";
}

namespace {
double remainingSeconds(const MeetingAutoStopCountdown& countdown, Date now) {
    return std::max(0.0, countdown.deadline - now);
}
} // namespace

std::string countdownTimerText(const MeetingAutoStopCountdown& countdown, Date now) {
    // A timer counting down shows the whole seconds still to go.
    const auto total = static_cast<long long>(std::ceil(remainingSeconds(countdown, now)));
    const long long hours = total / 3600;
    const long long minutes = (total / 60) % 60;
    const long long seconds = total % 60;
    if (hours > 0) {
        return fmt::format("{}:{:02}:{:02}", hours, minutes, seconds);
    }
    return fmt::format("{}:{:02}", minutes, seconds);
}

std::string meetingAutoStopAnnouncement(const MeetingAutoStopCountdown& countdown, Date now) {
    const auto seconds = static_cast<long long>(std::round(remainingSeconds(countdown, now)));
    return fmt::format("{}. Notes will be saved in {} seconds unless you keep recording.",
                       countdown.title(), seconds);
}

} // namespace vell
