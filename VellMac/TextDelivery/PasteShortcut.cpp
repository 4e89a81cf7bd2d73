#include "VellMac/TextDelivery/PasteShortcut.hpp"

#include "VellCore/Text/CaseMapping.hpp"

#include <array>

namespace vell {

std::uint16_t PasteShortcutKeyCodeResolver::current(platform::KeyboardInput& input) {
    return input.keyCodeProducing(U'v').value_or(usVKeyCode);
}

std::vector<PasteShortcutEventDescriptor> pasteChord(platform::KeyboardInput& input,
                                                     std::uint16_t keyCode, bool terminal) {
    using platform::KeyModifier::control;
    using platform::KeyModifier::shift;
    const std::uint16_t controlKey = input.controlKeyCode();
    if (!terminal) {
        return {{controlKey, true, control},
                {keyCode, true, control},
                {keyCode, false, control},
                {controlKey, false, 0}};
    }
    const std::uint16_t shiftKey = input.shiftKeyCode();
    return {{controlKey, true, control},      {shiftKey, true, control | shift},
            {keyCode, true, control | shift}, {keyCode, false, control | shift},
            {shiftKey, false, control},       {controlKey, false, 0}};
}

bool isTerminalEmulator(const std::optional<std::string>& applicationID) {
    if (!applicationID) {
        return false;
    }
    // Desktop-entry ids and window classes of the common terminal emulators.
    static constexpr std::array<std::string_view, 24> terminals{"org.gnome.terminal",
                                                                "gnome-terminal",
                                                                "gnome-terminal-server",
                                                                "org.gnome.console",
                                                                "kgx",
                                                                "org.kde.konsole",
                                                                "konsole",
                                                                "xterm",
                                                                "uxterm",
                                                                "org.kde.yakuake",
                                                                "yakuake",
                                                                "xfce4-terminal",
                                                                "terminator",
                                                                "tilix",
                                                                "com.gexperts.tilix",
                                                                "kitty",
                                                                "alacritty",
                                                                "org.wezfurlong.wezterm",
                                                                "wezterm",
                                                                "foot",
                                                                "urxvt",
                                                                "rxvt",
                                                                "st-256color",
                                                                "lxterminal"};
    const std::string id = text::lowercased(*applicationID);
    for (std::string_view terminal : terminals) {
        if (id == terminal) {
            return true;
        }
    }
    return false;
}

} // namespace vell
