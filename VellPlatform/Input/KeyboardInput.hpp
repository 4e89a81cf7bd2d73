#pragma once

// Synthetic keyboard input for the whole session: the paste keystroke and typed Unicode text.
// Key codes are the display server's own; the held modifiers are a mask of `KeyModifier` bits.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell::platform {

namespace KeyModifier {
inline constexpr std::uint32_t shift = 1u << 0;
inline constexpr std::uint32_t control = 1u << 1;
inline constexpr std::uint32_t alt = 1u << 2;
inline constexpr std::uint32_t super = 1u << 3;
inline constexpr std::uint32_t function = 1u << 4;
} // namespace KeyModifier

struct KeyEvent {
    std::uint16_t keyCode = 0;
    bool keyDown = true;
    std::uint32_t modifiers = 0; // the modifiers the event is meant to carry

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyboardInput {
public:
    virtual ~KeyboardInput() = default;

    // Whether this session lets the program synthesise keys for other applications (false on
    // Wayland, or without the X test extension).
    virtual bool canPostEvents() = 0;
    // The modifiers physically held right now.
    virtual std::uint32_t heldModifiers() = 0;
    // The key codes of the left Control and Shift keys.
    virtual std::uint16_t controlKeyCode() = 0;
    virtual std::uint16_t shiftKeyCode() = 0;
    // The key code that gives `character` with Control held in the current layout, if any.
    virtual std::optional<std::uint16_t> keyCodeProducing(char32_t character) = 0;
    // Posts the events in order, without pauses; false when any could not be posted.
    virtual bool post(const std::vector<KeyEvent>& events) = 0;
    // Types the text as key presses, whatever the layout; false when it could not be typed.
    virtual bool typeText(const std::u32string& text) = 0;
};

} // namespace vell::platform
