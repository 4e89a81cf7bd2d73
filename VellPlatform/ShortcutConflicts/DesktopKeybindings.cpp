#include "VellPlatform/ShortcutConflicts/DesktopKeybindings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace vell::platform {
namespace {

namespace M = SystemShortcutModifier;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct NamedKey {
    std::string_view name;
    std::uint32_t code;
};

// The virtual key codes of the ANSI layout's keys, under the names both desktops use.
constexpr std::array keyNames = {
    NamedKey{"a", 0},           NamedKey{"s", 1},
    NamedKey{"d", 2},           NamedKey{"f", 3},
    NamedKey{"h", 4},           NamedKey{"g", 5},
    NamedKey{"z", 6},           NamedKey{"x", 7},
    NamedKey{"c", 8},           NamedKey{"v", 9},
    NamedKey{"b", 11},          NamedKey{"q", 12},
    NamedKey{"w", 13},          NamedKey{"e", 14},
    NamedKey{"r", 15},          NamedKey{"y", 16},
    NamedKey{"t", 17},          NamedKey{"1", 18},
    NamedKey{"2", 19},          NamedKey{"3", 20},
    NamedKey{"4", 21},          NamedKey{"6", 22},
    NamedKey{"5", 23},          NamedKey{"equal", 24},
    NamedKey{"=", 24},          NamedKey{"9", 25},
    NamedKey{"7", 26},          NamedKey{"minus", 27},
    NamedKey{"-", 27},          NamedKey{"8", 28},
    NamedKey{"0", 29},          NamedKey{"bracketright", 30},
    NamedKey{"]", 30},          NamedKey{"o", 31},
    NamedKey{"u", 32},          NamedKey{"bracketleft", 33},
    NamedKey{"[", 33},          NamedKey{"i", 34},
    NamedKey{"p", 35},          NamedKey{"Return", 36},
    NamedKey{"l", 37},          NamedKey{"j", 38},
    NamedKey{"apostrophe", 39}, NamedKey{"'", 39},
    NamedKey{"k", 40},          NamedKey{"semicolon", 41},
    NamedKey{";", 41},          NamedKey{"backslash", 42},
    NamedKey{"\\", 42},         NamedKey{"comma", 43},
    NamedKey{",", 43},          NamedKey{"slash", 44},
    NamedKey{"/", 44},          NamedKey{"n", 45},
    NamedKey{"m", 46},          NamedKey{"period", 47},
    NamedKey{".", 47},          NamedKey{"Tab", 48},
    NamedKey{"space", 49},      NamedKey{"grave", 50},
    NamedKey{"`", 50},          NamedKey{"BackSpace", 51},
    NamedKey{"Backspace", 51},  NamedKey{"Escape", 53},
    NamedKey{"Esc", 53},        NamedKey{"KP_Enter", 76},
    NamedKey{"Enter", 76},      NamedKey{"F5", 96},
    NamedKey{"F6", 97},         NamedKey{"F7", 98},
    NamedKey{"F3", 99},         NamedKey{"F8", 100},
    NamedKey{"F9", 101},        NamedKey{"F11", 103},
    NamedKey{"F10", 109},       NamedKey{"F12", 111},
    NamedKey{"Home", 115},      NamedKey{"Page_Up", 116},
    NamedKey{"Prior", 116},     NamedKey{"PgUp", 116},
    NamedKey{"Delete", 117},    NamedKey{"Del", 117},
    NamedKey{"F4", 118},        NamedKey{"End", 119},
    NamedKey{"F2", 120},        NamedKey{"Page_Down", 121},
    NamedKey{"Next", 121},      NamedKey{"PgDown", 121},
    NamedKey{"F1", 122},        NamedKey{"Left", 123},
    NamedKey{"Right", 124},     NamedKey{"Down", 125},
    NamedKey{"Up", 126},
};

std::optional<std::uint64_t> gtkModifier(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint64_t> table[] = {
        {"Shift", M::shift},     {"Control", M::control}, {"Ctrl", M::control},
        {"Primary", M::control}, {"Alt", M::option},      {"Mod1", M::option},
        {"Super", M::command},   {"Mod4", M::command},    {"Meta", M::command}};
    for (const auto& [alias, bit] : table) {
        if (equalsIgnoringCase(alias, name)) {
            return bit;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> kdeModifier(std::string_view name) {
    static constexpr std::pair<std::string_view, std::uint64_t> table[] = {
        {"Shift", M::shift}, {"Ctrl", M::control}, {"Alt", M::option}, {"Meta", M::command}};
    for (const auto& [alias, bit] : table) {
        if (equalsIgnoringCase(alias, name)) {
            return bit;
        }
    }
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    while (!text.empty()) {
        const auto end = text.find('\n');
        result.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return result;
}

// Runs the program with the arguments (no shell) and returns what it wrote to its standard
// output; none when it could not run or did not exit with 0.
std::optional<std::string> runForOutput(const std::string& program,
                                        const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return std::nullopt;
    }
    // A keybinding listing is a few kilobytes; anything far beyond that is not one.
    constexpr std::size_t limit = 4 * 1024 * 1024;
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        if (output.size() < limit) {
            output.append(buffer, static_cast<std::size_t>(count));
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.size() >= limit) {
        return std::nullopt;
    }
    return output;
}

class DesktopKeybindings final : public SystemShortcutSource {
public:
    explicit DesktopKeybindings(DesktopKeybindingsOptions options) : options_(std::move(options)) {}

    std::vector<SystemShortcut> systemShortcuts() override {
        std::vector<SystemShortcut> result;
        if (!options_.gsettingsProgram.empty()) {
            for (const std::string& schema : options_.schemas) {
                // A schema this desktop does not install makes the tool fail: nothing from it.
                if (auto listing =
                        runForOutput(options_.gsettingsProgram, {"list-recursively", schema})) {
                    auto decoded = decodeGSettingsListing(*listing);
                    result.insert(result.end(), decoded.begin(), decoded.end());
                    readCustomKeybindings(*listing, result);
                }
            }
        }
        if (!options_.kdeShortcutsFile.empty()) {
            std::ifstream file(options_.kdeShortcutsFile, std::ios::binary);
            if (file) {
                std::ostringstream contents;
                contents << file.rdbuf();
                auto decoded = decodeKGlobalShortcuts(contents.str());
                result.insert(result.end(), decoded.begin(), decoded.end());
            }
        }
        return result;
    }

private:
    // The user's own shortcuts live in relocatable schemas, one settings path each.
    void readCustomKeybindings(std::string_view listing, std::vector<SystemShortcut>& result) {
        for (const std::string& path : customKeybindingPaths(listing)) {
            const auto binding =
                runForOutput(options_.gsettingsProgram,
                             {"get", std::string(customKeybindingSchema) + ":" + path, "binding"});
            if (!binding) {
                continue;
            }
            for (const std::string& accelerator : gvariantStrings(*binding)) {
                if (auto shortcut = decodeGtkAccelerator(accelerator)) {
                    result.push_back(*shortcut);
                }
            }
        }
    }

    static constexpr std::string_view customKeybindingSchema =
        "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
    DesktopKeybindingsOptions options_;
};

} // namespace

std::optional<std::uint32_t> virtualKeyCode(std::string_view keyName) {
    for (const NamedKey& key : keyNames) {
        if (equalsIgnoringCase(key.name, keyName)) {
            return key.code;
        }
    }
    return std::nullopt;
}

std::optional<SystemShortcut> decodeGtkAccelerator(std::string_view accelerator) {
    accelerator = trimmed(accelerator);
    SystemShortcut shortcut;
    while (!accelerator.empty() && accelerator.front() == '<') {
        const auto close = accelerator.find('>');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto modifier = gtkModifier(accelerator.substr(1, close - 1));
        if (!modifier) {
            return std::nullopt;
        }
        shortcut.modifiers |= *modifier;
        accelerator.remove_prefix(close + 1);
    }
    const auto code = virtualKeyCode(accelerator);
    if (!code) {
        return std::nullopt;
    }
    shortcut.keyCode = *code;
    return shortcut;
}

std::optional<SystemShortcut> decodeKdeShortcut(std::string_view shortcut) {
    shortcut = trimmed(shortcut);
    // A sequence of chords ("Meta+K, Meta+L") is not one global key.
    if (shortcut.empty() || shortcut.find(", ") != std::string_view::npos) {
        return std::nullopt;
    }
    SystemShortcut decoded;
    for (;;) {
        // "Ctrl++" names the plus key: a separator is a '+' that is not the last character.
        const auto plus = shortcut.find('+', 1);
        if (plus == std::string_view::npos || plus + 1 == shortcut.size()) {
            break;
        }
        const auto modifier = kdeModifier(shortcut.substr(0, plus));
        if (!modifier) {
            return std::nullopt;
        }
        decoded.modifiers |= *modifier;
        shortcut.remove_prefix(plus + 1);
    }
    const auto code = virtualKeyCode(shortcut);
    if (!code) {
        return std::nullopt;
    }
    decoded.keyCode = *code;
    return decoded;
}

std::vector<std::string> gvariantStrings(std::string_view text) {
    text = trimmed(text);
    if (text.starts_with("@as")) {
        text = trimmed(text.substr(3));
    }
    const bool isArray = text.starts_with('[');
    if (isArray) {
        if (!text.ends_with(']')) {
            return {};
        }
        text = text.substr(1, text.size() - 2);
    }
    std::vector<std::string> strings;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c != '\'' && c != '"') {
            return {};
        }
        std::string value;
        ++i;
        bool closed = false;
        for (; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                value += text[++i];
            } else if (text[i] == c) {
                closed = true;
                ++i;
                break;
            } else {
                value += text[i];
            }
        }
        if (!closed) {
            return {};
        }
        strings.push_back(std::move(value));
        if (!isArray) {
            break;
        }
    }
    return strings;
}

std::vector<SystemShortcut> decodeGSettingsListing(std::string_view listing) {
    std::vector<SystemShortcut> result;
    for (std::string_view line : lines(listing)) {
        line = trimmed(line);
        // "schema key value": the value starts after the second space.
        const auto first = line.find(' ');
        const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        for (const std::string& accelerator : gvariantStrings(line.substr(second + 1))) {
            if (auto shortcut = decodeGtkAccelerator(accelerator)) {
                result.push_back(*shortcut);
            }
        }
    }
    return result;
}

std::vector<std::string> customKeybindingPaths(std::string_view listing) {
    std::vector<std::string> paths;
    for (std::string_view line : lines(listing)) {
        line = trimmed(line);
        const auto first = line.find(' ');
        if (first == std::string_view::npos) {
            continue;
        }
        std::string_view rest = line.substr(first + 1);
        if (!rest.starts_with("custom-keybindings ")) {
            continue;
        }
        for (std::string& path : gvariantStrings(rest.substr(rest.find(' ') + 1))) {
            const bool plain = path.size() > 2 && path.front() == '/' && path.back() == '/' &&
                               path.find("//") == std::string::npos &&
                               std::all_of(path.begin(), path.end(), [](unsigned char c) {
                                   return std::isalnum(c) || c == '/' || c == '-' || c == '_';
                               });
            if (plain) {
                paths.push_back(std::move(path));
            }
        }
    }
    return paths;
}

std::vector<SystemShortcut> decodeKGlobalShortcuts(std::string_view file) {
    std::vector<SystemShortcut> result;
    for (std::string_view line : lines(file)) {
        line = trimmed(line);
        if (line.empty() || line.front() == '[' || line.front() == '#' || line.starts_with("_k_")) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        std::string_view value = line.substr(equals + 1);
        // "active,default,description": the active field ends at the first comma that is not
        // itself the key of a chord ("Ctrl+,").
        std::size_t comma = value.find(',');
        while (comma != std::string_view::npos && comma > 0 && value[comma - 1] == '+') {
            comma = value.find(',', comma + 1);
        }
        std::string_view active = value.substr(0, comma);
        // Several shortcuts of one action are separated by tabs ("\t" as written in the file).
        std::string expanded;
        for (std::size_t i = 0; i < active.size(); ++i) {
            if (active[i] == '\\' && i + 1 < active.size() && active[i + 1] == 't') {
                expanded += '\t';
                ++i;
            } else {
                expanded += active[i];
            }
        }
        std::string_view rest = expanded;
        while (!rest.empty()) {
            const auto tab = rest.find('\t');
            const std::string_view one = rest.substr(0, tab);
            if (!equalsIgnoringCase(trimmed(one), "none")) {
                if (auto shortcut = decodeKdeShortcut(one)) {
                    result.push_back(*shortcut);
                }
            }
            if (tab == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(tab + 1);
        }
    }
    return result;
}

std::filesystem::path defaultKdeShortcutsFile() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return std::filesystem::path(config) / "kglobalshortcutsrc";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".config" / "kglobalshortcutsrc";
    }
    return {};
}

std::unique_ptr<SystemShortcutSource> makeDesktopKeybindings(DesktopKeybindingsOptions options) {
    return std::make_unique<DesktopKeybindings>(std::move(options));
}

} // namespace vell::platform
