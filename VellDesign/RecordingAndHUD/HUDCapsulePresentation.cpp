#include "VellDesign/RecordingAndHUD/HUDCapsulePresentation.hpp"

#include "VellDesign/RecordingAndHUD/MeterPresentation.hpp"
#include "VellDesign/Tokens/BrandTokens.hpp"

#include <cmath>

namespace vell::design {

namespace {
bool isLocked(const HUDPhase& phase) {
    return phase.phaseCase == HUDPhase::Case::recording && phase.isLocked;
}
} // namespace

std::optional<HUDCapsuleState::Change> HUDCapsuleState::request(const HUDPhase& requested,
                                                                bool reduceMotion) {
    const HUDPhase previous = lastRequested_.value_or(presentation_.phase);
    lastRequested_ = requested;
    if (requested == previous) {
        return std::nullopt;
    }
    std::optional<VellMotionCurve> animation;
    if (!reduceMotion) {
        animation = requested.phaseCase == HUDPhase::Case::processing
                        ? VellMotionCurve::easeOut(0.18)
                        : VellMotionCurve::spring(0.22);
    }
    const std::int64_t revision = presentation_.revision + 1;
    presentation_ = {requested, revision, reduceMotion};
    return Change{animation, revision};
}

bool HUDCapsuleState::changeFinished(std::int64_t revision) {
    if (presentation_.revision != revision) {
        return false;
    }
    presentation_.confirmationIsVisible = true;
    return true;
}

std::optional<std::optional<VellMotionCurve>> HUDCapsuleState::hover(bool inside, AppTheme theme,
                                                                     bool reduceMotion) {
    if (theme != AppTheme::orb || inside == isHovered_) {
        return std::nullopt;
    }
    isHovered_ = inside;
    if (reduceMotion) {
        return std::optional<VellMotionCurve>();
    }
    return std::optional<VellMotionCurve>(inside ? VellMotionCurve::spring(0.22)
                                                 : VellMotionCurve::easeOut(0.18));
}

double hudControlSlot() {
    return BrandTokens::capsule().gap + 20;
}

std::string hudFinishLabel(HUDMode mode) {
    return mode == HUDMode::command ? "Finish Launcher recording" : "Finish dictation";
}

HUDLayout hudLayout(const HUDCapsulePresentation& presentation, HUDMode mode, AppTheme theme,
                    bool hovered) {
    const auto& tokens = BrandTokens::capsule();
    const HUDPhase& phase = presentation.phase;
    const bool locked = isLocked(phase);
    const bool recording = phase.phaseCase == HUDPhase::Case::recording;
    const bool processing = phase.phaseCase == HUDPhase::Case::processing;
    const bool confirmation = phase.phaseCase == HUDPhase::Case::confirmation;
    HUDLayout layout;
    layout.meterActive = !processing;
    layout.cancelEnabled = locked && mode == HUDMode::dictation;
    layout.finishEnabled = locked;
    if (theme == AppTheme::orb) {
        layout.leadingPadding = tokens.paddingHorizontal;
        double extra = 2;
        if (confirmation) {
            extra = 6;
        } else if (locked && hovered) {
            extra = 0;
        }
        layout.trailingPadding = tokens.paddingHorizontal + extra;
        layout.cancelSlotWidth =
            locked && mode == HUDMode::dictation && hovered ? hudControlSlot() : 0;
        layout.finishSlotWidth = locked && hovered ? hudControlSlot() : 0;
        layout.orbRingOpacity = locked && mode == HUDMode::dictation && !hovered ? 1 : 0;
        layout.orbProduct =
            mode == HUDMode::command ? VellProduct::launcher : VellProduct::dictation;
        layout.orbMode = recording    ? OrbMode::listening
                         : processing ? OrbMode::processing
                                      : OrbMode::done;
        layout.showsMeter = !confirmation;
        layout.textOpacity = confirmation && presentation.confirmationIsVisible ? 1 : 0;
        return layout;
    }
    const bool unlockedRecording = recording && !locked;
    layout.leadingPadding = mode == HUDMode::dictation && (unlockedRecording || processing)
                                ? tokens.paddingHorizontal + 4
                                : tokens.paddingHorizontal;
    layout.trailingPadding = unlockedRecording ? 10 : tokens.paddingHorizontal;
    layout.showsLauncherSymbol = mode == HUDMode::command && !confirmation;
    layout.cancelSlotWidth = mode == HUDMode::dictation && locked ? tokens.gap + 20 : 0;
    layout.finishSlotWidth = locked || processing ? tokens.gap + 20 : 0;
    layout.showsLoadingIndicator = processing;
    layout.showsMeter = !confirmation;
    layout.textOpacity = confirmation && presentation.confirmationIsVisible ? 1 : 0;
    return layout;
}

HUDAccessibility hudOrbAccessibility(const HUDCapsulePresentation& presentation, HUDMode mode,
                                     float level) {
    HUDAccessibility result;
    const HUDPhase& phase = presentation.phase;
    switch (phase.phaseCase) {
    case HUDPhase::Case::recording:
        result.label = mode == HUDMode::dictation ? "Microphone level" : "Listening";
        result.value = std::to_string(MeterPresentation::percent(level)) + " percent";
        break;
    case HUDPhase::Case::processing:
        result.label = mode == HUDMode::dictation ? "Transcribing" : "Processing speech";
        break;
    case HUDPhase::Case::confirmation:
        result.label = presentation.confirmationIsVisible ? phase.text : "";
        break;
    }
    if (isLocked(phase)) {
        if (mode == HUDMode::dictation) {
            result.actions.push_back({hudCancelLabel, HUDAccessibilityAction::Kind::cancel});
        }
        result.actions.push_back({hudFinishLabel(mode), HUDAccessibilityAction::Kind::finish});
    }
    return result;
}

bool hudPressCompletes(double dx, double dy) {
    return std::abs(dx) < 12 && std::abs(dy) < 12;
}

} // namespace vell::design
