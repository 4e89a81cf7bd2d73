#pragma once

// Binds the inserter's environment to the desktop's services: the accessibility service for the
// focused field and menus, synthetic keys, the clipboard and the window manager's frontmost
// application. The application passes the Linux backends; tests pass their fakes.

#include "VellMac/TextDelivery/TextDestinationResolver.hpp"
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

// The resolver's view of the desktop's accessibility service: its roles and states in the
// resolver's vocabulary, the window manager's frontmost application as the system-wide focus.
TextDestinationResolverEnvironment desktopResolverEnvironment(DesktopServices services);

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
