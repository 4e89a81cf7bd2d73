#include "VellPlatform/LaunchAtLogin/LoginItem.hpp"

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellPlatform/Files/ConfigHome.hpp"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace vell::platform {
namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Quoted for the Exec key: inside double quotes, backslash, quote, backtick and dollar are
// escaped with a backslash; then every backslash is doubled for the string value itself.
std::string quotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string escaped;
    for (const char c : quoted) {
        escaped += c;
        if (c == '\\') {
            escaped += '\\';
        }
    }
    return escaped;
}

} // namespace

XDGAutostartLoginItem::XDGAutostartLoginItem(fs::path entryFile, fs::path program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

std::string XDGAutostartLoginItem::entryText(const fs::path& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vell One\n"
           "Exec=" +
           quotedArgument(program.string()) +
           " --login-item\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemStatus XDGAutostartLoginItem::status() const {
    std::ifstream file(entryFile_);
    if (!file) {
        return LoginItemStatus::notRegistered;
    }
    bool inMainGroup = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string text = trimmed(line);
        if (text.starts_with('[')) {
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        const auto equals = text.find('=');
        if (!inMainGroup || equals == std::string::npos) {
            continue;
        }
        const std::string key = trimmed(std::string_view(text).substr(0, equals));
        const std::string value = trimmed(std::string_view(text).substr(equals + 1));
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return LoginItemStatus::notRegistered;
        }
    }
    return LoginItemStatus::enabled;
}

void XDGAutostartLoginItem::setEnabled(bool enabled) {
    try {
        if (!enabled) {
            fs::remove(entryFile_);
            return;
        }
        fs::create_directories(entryFile_.parent_path());
        files::writeAtomically(entryFile_, entryText(program_), 0644);
    } catch (const fs::filesystem_error& error) {
        throw std::runtime_error(
            enabled
                ? "Vell One could not be added to the login items: " + error.code().message() + "."
                : "Vell One could not be removed from the login items: " + error.code().message() +
                      ".");
    }
}

fs::path
defaultAutostartEntry(const std::function<std::optional<std::string>(const char*)>& environment) {
    const fs::path base = configHome(environment);
    return base.empty() ? fs::path() : base / "autostart" / "vell-one.desktop";
}

} // namespace vell::platform
