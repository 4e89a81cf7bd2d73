#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellPlatform/ShortcutConflicts/DesktopKeybindings.hpp"

#include <gtest/gtest.h>

namespace vell::platform {
namespace {

namespace fs = std::filesystem;
namespace M = SystemShortcutModifier;

constexpr std::uint32_t space = 49, t = 17, f4 = 118, up = 126, s = 1, comma = 43, print = 0;

TEST(DesktopKeybindingsTest, gtkAccelerators) {
    const struct {
        const char* accelerator;
        std::optional<SystemShortcut> expected;
    } cases[] = {
        {"<Super>space", SystemShortcut{space, M::command}},
        {"<Primary><Alt>t", SystemShortcut{t, M::control | M::option}},
        {"<Control><Alt>T", SystemShortcut{t, M::control | M::option}},
        {"<Shift><Super>Up", SystemShortcut{up, M::shift | M::command}},
        {"<Alt>F4", SystemShortcut{f4, M::option}},
        {"<Mod4><Mod1>Page_Up", SystemShortcut{116, M::command | M::option}},
        {"Prior", SystemShortcut{116, 0}},
        {"<Ctrl>comma", SystemShortcut{comma, M::control}},
        // Keys and modifiers the bindings cannot hold are left out, as is an empty binding.
        {"XF86AudioPlay", std::nullopt},
        {"<Hyper>space", std::nullopt},
        {"<Super", std::nullopt},
        {"", std::nullopt},
        {"disabled", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeGtkAccelerator(c.accelerator), c.expected) << c.accelerator;
    }
}

TEST(DesktopKeybindingsTest, kdeShortcuts) {
    const struct {
        const char* shortcut;
        std::optional<SystemShortcut> expected;
    } cases[] = {
        {"Meta+Space", SystemShortcut{space, M::command}},
        {"Ctrl+Alt+T", SystemShortcut{t, M::control | M::option}},
        {"Meta+Shift+S", SystemShortcut{s, M::command | M::shift}},
        {"Alt+F4", SystemShortcut{f4, M::option}},
        {"Ctrl+,", SystemShortcut{comma, M::control}},
        {"Meta+PgUp", SystemShortcut{116, M::command}},
        {"Meta+K, Meta+L", std::nullopt},
        {"Hyper+K", std::nullopt},
        {"Print", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeKdeShortcut(c.shortcut), c.expected) << c.shortcut;
    }
    (void)print;
}

TEST(DesktopKeybindingsTest, gvariantStringValues) {
    using V = std::vector<std::string>;
    const struct {
        const char* text;
        V expected;
    } cases[] = {
        {"['<Super>Up', '<Alt>F10']", V{"<Super>Up", "<Alt>F10"}},
        {"@as []", V{}},
        {"[]", V{}},
        {"'<Control><Alt>t'", V{"<Control><Alt>t"}},
        {"''", V{""}},
        {"['it\\'s']", V{"it's"}},
        {"true", V{}},
        {"uint32 5", V{}},
        {"['unclosed", V{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gvariantStrings(c.text), c.expected) << c.text;
    }
}

// A listing as GNOME prints it, with the three kinds of keys: window-manager arrays, the shell's
// arrays, and media keys that older releases keep as single strings.
constexpr const char* gnomeListing =
    "org.gnome.desktop.wm.keybindings activate-window-menu ['<Alt>space']\n"
    "org.gnome.desktop.wm.keybindings close ['<Alt>F4']\n"
    "org.gnome.desktop.wm.keybindings maximize @as []\n"
    "org.gnome.desktop.wm.keybindings switch-input-source ['<Super>space', "
    "'XF86Keyboard']\n"
    "org.gnome.shell.keybindings toggle-overview ['<Super>s']\n"
    "org.gnome.settings-daemon.plugins.media-keys terminal '<Primary><Alt>t'\n"
    "org.gnome.settings-daemon.plugins.media-keys screensaver ''\n"
    "org.gnome.settings-daemon.plugins.media-keys volume-step 6\n";

TEST(DesktopKeybindingsTest, gnomeListingDecodesEveryActiveBinding) {
    const std::vector<SystemShortcut> expected = {
        {space, M::option},          {f4, M::option}, {space, M::command}, {s, M::command},
        {t, M::control | M::option},
    };
    EXPECT_EQ(decodeGSettingsListing(gnomeListing), expected);
}

TEST(DesktopKeybindingsTest, kdeFileDecodesTheActiveShortcutsOnly) {
    const char* file = "[kwin]\n"
                       "_k_friendly_name=KWin\n"
                       "Window Close=Alt+F4,Alt+F4,Close Window\n"
                       "Expose=none,Ctrl+F9,Toggle Present Windows\n"
                       "Overview=Meta+W\\tMeta+Space,Meta+W,Toggle Overview\n"
                       "\n"
                       "[org.kde.konsole.desktop]\n"
                       "_launch=Ctrl+Alt+T,none,Konsole\n"
                       "Zoom=Ctrl+,,none,Zoom\n"
                       "broken line\n";
    const std::vector<SystemShortcut> expected = {
        {f4, M::option},     {13, M::command}, {space, M::command}, {t, M::control | M::option},
        {comma, M::control},
    };
    EXPECT_EQ(decodeKGlobalShortcuts(file), expected);
}

// The tool is run without a shell, once per schema; a schema it does not know (the tool fails)
// gives nothing, and the KDE file joins in.
TEST(DesktopKeybindingsTest, readsEachSchemaThroughTheToolAndTheKdeFile) {
    vell::testing::TemporaryFolder folder;
    const fs::path tool = folder.path() / "gsettings";
    files::writeAtomically(tool,
                           "#!/bin/sh\n"
                           "[ \"$1\" = list-recursively ] || exit 2\n"
                           "case \"$2\" in\n"
                           "  known) echo \"known close ['<Alt>F4']\";;\n"
                           "  *) echo 'No such schema' >&2; exit 1;;\n"
                           "esac\n",
                           0700);
    const fs::path kde = folder.path() / "kglobalshortcutsrc";
    files::writeAtomically(kde, "[kwin]\nOverview=Meta+W,Meta+W,Overview\n", 0600);
    auto source = makeDesktopKeybindings({.gsettingsProgram = tool.string(),
                                          .schemas = {"known", "unknown"},
                                          .kdeShortcutsFile = kde});
    const std::vector<SystemShortcut> expected = {{f4, M::option}, {13, M::command}};
    EXPECT_EQ(source->systemShortcuts(), expected);
}

TEST(DesktopKeybindingsTest, customKeybindingPathsArePlainSettingsPaths) {
    const char* listing =
        "org.gnome.settings-daemon.plugins.media-keys custom-keybindings "
        "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', "
        "'/x/../y/', '--help', '/a b/', '/ok_1/']\n"
        "org.gnome.settings-daemon.plugins.media-keys home ['<Super>e']\n";
    EXPECT_EQ(customKeybindingPaths(listing),
              (std::vector<std::string>{
                  "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/",
                  "/ok_1/"}));
}

// The user's own GNOME shortcuts are read from their settings paths.
TEST(DesktopKeybindingsTest, readsTheUsersOwnGnomeShortcuts) {
    vell::testing::TemporaryFolder folder;
    const fs::path tool = folder.path() / "gsettings";
    files::writeAtomically(
        tool,
        "#!/bin/sh\n"
        "if [ \"$1\" = list-recursively ]; then\n"
        "  echo \"media custom-keybindings ['/custom0/']\"; exit 0\n"
        "fi\n"
        "[ \"$1 $2 $3\" = \"get "
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:/custom0/ binding\" ] "
        "|| exit 4\n"
        "echo \"'<Super>space'\"\n",
        0700);
    auto source = makeDesktopKeybindings(
        {.gsettingsProgram = tool.string(), .schemas = {"media"}, .kdeShortcutsFile = {}});
    const std::vector<SystemShortcut> expected = {{space, M::command}};
    EXPECT_EQ(source->systemShortcuts(), expected);
}

TEST(DesktopKeybindingsTest, nothingReadableGivesNothing) {
    auto source = makeDesktopKeybindings({.gsettingsProgram = "/nonexistent/gsettings",
                                          .kdeShortcutsFile = "/nonexistent/kglobalshortcutsrc"});
    EXPECT_TRUE(source->systemShortcuts().empty());
}

} // namespace
} // namespace vell::platform
