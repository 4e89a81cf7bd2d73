#pragma once

// Binds the inserter's environment to the desktop's services: the accessibility service for the
// focused field and menus, synthetic keys, the clipboard and the window manager's frontmost
// application. The application passes the Linux backends; tests pass their fakes.

#include "VellMac/TextDelivery/TextInserter.hpp"

namespace vell {

namespace platform {
class Accessibility;
class Clipboard;
class FrontmostApplication;
class KeyboardInput;
} // namespace platform

struct DesktopServices {
    platform::Accessibility& accessibility;
    platform::KeyboardInput& keyboard;
    platform::Clipboard& clipboard;
    platform::FrontmostApplication& windows;
    Clock& clock; // a continuous clock
    std::int32_t ownProcessIdentifier = 0;
};

// How the focused element is classified from its role and states: a password field or a
// disabled element is blocked; an editable text role whose selection can be replaced is
// editable; anything else is unknown (pasted, not set).
TextDeliveryTargetClassification classifyAccessibleElement(platform::Accessibility& accessibility,
                                                           const AccessibilityElement& element);
TextInputEvidence accessibleInputEvidence(platform::Accessibility& accessibility,
                                          const AccessibilityElement& element);

TextInsertionEnvironment desktopTextInsertionEnvironment(DesktopServices services);

// The paste keystroke, sent to the session when `processIdentifier` is frontmost and every
// check holds (Control-Shift-V in terminal emulators).
TextDispatchOutcome postPasteCommand(DesktopServices services, std::int32_t processIdentifier,
                                     const TextDispatchValidation& validation);
// Presses the Paste item of the application's menu bar.
TextDispatchOutcome dispatchPasteMenuAction(DesktopServices services,
                                            std::int32_t processIdentifier,
                                            const TextDispatchValidation& validation);

} // namespace vell
