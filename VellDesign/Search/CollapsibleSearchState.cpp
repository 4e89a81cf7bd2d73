#include "VellDesign/Search/CollapsibleSearchState.hpp"

namespace vell::design {

void CollapsibleSearchState::setShown(bool shown) {
    if (shown == isShown_) {
        return;
    }
    isShown_ = shown;
    if (isShownChanged_) {
        isShownChanged_(shown);
    }
}

void CollapsibleSearchState::windowUpdated(const Field& field) {
    setShown(interactionIsActive_ || field.isEdited || isClosing_ || field.hasText);
}

void CollapsibleSearchState::open(const Field& field) {
    // The collapsed width as actually laid out, measured before the field widens.
    if (!isShown_ && field.width > 0) {
        compactWidth_ = field.width;
    }
    monitorRunning_ = false;
    interactionIsActive_ = true;
    isClosing_ = false;
    setShown(true);
}

void CollapsibleSearchState::clickElsewhere(const Field& field) {
    if (interactionIsActive_ || field.isEdited) {
        editingEnded();
    }
}

void CollapsibleSearchState::editingEnded() {
    interactionIsActive_ = false;
    if (!isShown_ || monitorRunning_) {
        return;
    }
    isClosing_ = true;
    monitorRunning_ = true;
}

void CollapsibleSearchState::tick(const Field& field) {
    if (!isClosing_) {
        return;
    }
    if (field.hasText) {
        stopMonitor();
        windowUpdated(field);
        return;
    }
    if (field.isEdited || field.width > compactWidth_ + 0.5 || !field.layoutSettled) {
        return;
    }
    stopMonitor();
    windowUpdated(field);
}

void CollapsibleSearchState::stopMonitor() {
    monitorRunning_ = false;
    isClosing_ = false;
}

void CollapsibleSearchState::detach() {
    interactionIsActive_ = false;
    stopMonitor();
}

} // namespace vell::design
