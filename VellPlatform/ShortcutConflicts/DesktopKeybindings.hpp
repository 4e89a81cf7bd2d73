#pragma once

// The desktop's keybinding settings as system shortcuts: GNOME's keybinding schemas read through
// the `gsettings` tool, and KDE's global shortcuts file (kglobalshortcutsrc). The decoders are
// pure and public so the tables of both desktops can be checked without a desktop.

#include "VellPlatform/ShortcutConflicts/SystemShortcuts.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::platform {

// The virtual key code of a key named as the desktops name keys (X keysym names such as
// "space", "Page_Up", "F4", "t", and KDE's names such as "Space", "PgUp", "Del"), compared
// without regard to case; none for a key the bindings cannot hold.
std::optional<std::uint32_t> virtualKeyCode(std::string_view keyName);

// One GTK accelerator ("<Super>space", "<Primary><Alt>t"); none when it names no key, an
// unknown modifier or an unknown key.
std::optional<SystemShortcut> decodeGtkAccelerator(std::string_view accelerator);
// One KDE key sequence ("Meta+Shift+S", "Ctrl+Alt+T"); only single-chord sequences.
std::optional<SystemShortcut> decodeKdeShortcut(std::string_view shortcut);

// The strings of a GVariant text value of type "s" or "as" ("['<Super>Up', '<Alt>F4']",
// "@as []", "'<Control>q'"); empty for anything else.
std::vector<std::string> gvariantStrings(std::string_view text);
// The output of `gsettings list-recursively`: one "schema key value" per line.
std::vector<SystemShortcut> decodeGSettingsListing(std::string_view listing);
// The settings paths of the user's own GNOME shortcuts, listed in a media-keys listing under
// "custom-keybindings"; a path that is not a plain settings path ("/org/gnome/…/custom0/") is
// left out, since each is passed to the tool.
std::vector<std::string> customKeybindingPaths(std::string_view listing);
// kglobalshortcutsrc: every "name=active,default,description" entry's active shortcuts
// (several are separated by tabs; "none" is none); the "_k_" bookkeeping entries are skipped.
std::vector<SystemShortcut> decodeKGlobalShortcuts(std::string_view file);

struct DesktopKeybindingsOptions {
    // Found on PATH when not absolute; an empty name reads no GNOME settings.
    std::string gsettingsProgram = "gsettings";
    std::vector<std::string> schemas = {
        "org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
        "org.gnome.settings-daemon.plugins.media-keys", "org.gnome.mutter.keybindings",
        "org.gnome.mutter.wayland.keybindings"};
    // The KDE file; an empty path reads none.
    std::filesystem::path kdeShortcutsFile = {};
};

// $XDG_CONFIG_HOME/kglobalshortcutsrc, else ~/.config/kglobalshortcutsrc; empty without either.
std::filesystem::path defaultKdeShortcutsFile();

std::unique_ptr<SystemShortcutSource> makeDesktopKeybindings(DesktopKeybindingsOptions options);

} // namespace vell::platform
