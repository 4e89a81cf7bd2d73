#pragma once

// What the floating panel shows: written by the panel controller only, read by the panel's
// view. Every field is published, so each change reaches the view. Main thread.

#include "VellMac/AppModel/AppModelRecords.hpp"
#include "VellMac/AppModel/DictationStatus.hpp"
#include "VellMac/AppModel/PublishedProperty.hpp"
#include "VellMac/Panel/LauncherHosting.hpp"

#include <cstdint>
#include <optional>

namespace vell {

class HUDPresentation {
public:
    HUDPresentation() = default;
    HUDPresentation(const HUDPresentation&) = delete;
    HUDPresentation& operator=(const HUDPresentation&) = delete;

    ChangeAnnouncement objectWillChange;
    // The content is shown; the view animates its coming and going on this value.
    PublishedProperty<bool> isVisible{objectWillChange, false};
    // The visibility revision of the latest show: only measurements of it size the panel.
    PublishedProperty<std::int64_t> sizingRevision{objectWillChange, 0};
    PublishedProperty<DictationPhase> phase{objectWillChange, DictationPhase::idle()};
    PublishedProperty<std::optional<DictationStatusNotice>> notice{objectWillChange, std::nullopt};
    // Hands-free (locked) rather than held.
    PublishedProperty<bool> isLocked{objectWillChange, false};
    // Idle: dictation mode.
    PublishedProperty<CommandFeatureState> commandState{objectWillChange,
                                                        CommandFeatureState::idle};
    // Idle: no meeting pill.
    PublishedProperty<MeetingCapturePhase> meetingPhase{objectWillChange,
                                                        MeetingCapturePhase::idle()};
    PublishedProperty<bool> isPointerInside{objectWillChange, false};
};

// Each visibility decision adds one to `value`; deferred work started for a value does nothing
// once it has moved on.
struct HUDVisibilityRevision {
    std::int64_t value = 0;
    bool isVisible = false;
    friend bool operator==(const HUDVisibilityRevision&, const HUDVisibilityRevision&) = default;
};

} // namespace vell
