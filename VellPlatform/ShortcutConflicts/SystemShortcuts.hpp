#pragma once

// The desktop's own keyboard shortcuts, read so that the application does not take a key
// combination the desktop already answers. Each entry is one active binding, decoded into the
// key code and modifier mask the application's bindings are compared in: the virtual key codes
// the stored bindings use, and a mask with one bit per main modifier (the bits below). Super
// (Meta) is the command modifier. Test double: testing/ShortcutConflicts/FakeSystemShortcuts.

#include <cstdint>
#include <vector>

namespace vell::platform {

namespace SystemShortcutModifier {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
// The four bits a comparison looks at; any other bit of a mask is ignored.
inline constexpr std::uint64_t mainModifiers = shift | control | option | command;
} // namespace SystemShortcutModifier

struct SystemShortcut {
    std::uint32_t keyCode = 0;
    std::uint64_t modifiers = 0;
    friend bool operator==(const SystemShortcut&, const SystemShortcut&) = default;
};

class SystemShortcutSource {
public:
    virtual ~SystemShortcutSource() = default;
    // Read afresh on each call; whatever cannot be read or decoded is left out (possibly
    // everything). Blocks briefly; main thread.
    virtual std::vector<SystemShortcut> systemShortcuts() = 0;
};

} // namespace vell::platform
