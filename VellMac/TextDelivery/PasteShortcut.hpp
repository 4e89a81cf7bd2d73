#pragma once

// The paste keystroke: Control and the key that gives "v" in the layout active right now
// (Control, Shift and that key in terminal emulators, where Control-V is a terminal control
// character).

#include "VellPlatform/Input/KeyboardInput.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

using PasteShortcutEventDescriptor = platform::KeyEvent;

namespace PasteShortcutKeyCodeResolver {

// The key code of "v" on a US layout under X11, used when the layout has no key giving "v".
inline constexpr std::uint16_t usVKeyCode = 55;

std::uint16_t current(platform::KeyboardInput& input);

} // namespace PasteShortcutKeyCodeResolver

// The events of the paste chord in order, for the V key `keyCode`.
std::vector<PasteShortcutEventDescriptor> pasteChord(platform::KeyboardInput& input,
                                                     std::uint16_t keyCode, bool terminal);

// Whether the application (by its desktop-entry id or window class) is a terminal emulator.
bool isTerminalEmulator(const std::optional<std::string>& applicationID);

} // namespace vell
