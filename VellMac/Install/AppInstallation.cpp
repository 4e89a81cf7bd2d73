#include "VellMac/Install/AppInstallation.hpp"

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace vell::install {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(std::errc code, const fs::path& path, const char* what) {
    throw fs::filesystem_error(what, path, std::make_error_code(code));
}

// A value of a desktop entry's string kind: backslash, line breaks and tabs escaped.
std::string entryValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The Exec key: the path quoted, with the characters the quoting rules reserve escaped, and
// the escaping of the string kind applied over that.
std::string execArgument(const fs::path& program) {
    std::string quoted = "\"";
    for (char c : program.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    return entryValue(quoted);
}

} // namespace

InstallLocations InstallLocations::forHome(const fs::path& home) {
    return {home / ".local/bin", home / ".local/share/applications"};
}

int compareNumerically(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) {
                ++ei;
            }
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) {
                ++ej;
            }
            std::string_view x = a.substr(i, ei - i), y = b.substr(j, ej - j);
            while (x.size() > 1 && x.front() == '0') {
                x.remove_prefix(1);
            }
            while (y.size() > 1 && y.front() == '0') {
                y.remove_prefix(1);
            }
            if (x.size() != y.size()) {
                return x.size() < y.size() ? -1 : 1;
            }
            if (const int c = x.compare(y); c != 0) {
                return c < 0 ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j]) {
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        }
        ++i;
        ++j;
    }
    if (i == a.size() && j == b.size()) {
        return 0;
    }
    return i == a.size() ? -1 : 1;
}

bool installedCopyIsCurrent(const BuildVersion& installed, const BuildVersion& running) {
    if (installed.identifier.empty() || installed.identifier != running.identifier ||
        installed.shortVersion.empty() || running.shortVersion.empty() || installed.build.empty() ||
        running.build.empty()) {
        return false;
    }
    const int versions = compareNumerically(installed.shortVersion, running.shortVersion);
    if (versions != 0) {
        return versions > 0;
    }
    return compareNumerically(installed.build, running.build) >= 0;
}

std::string desktopEntryText(const fs::path& program, std::string_view name,
                             const BuildVersion& version) {
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + entryValue(name) + "\n";
    text += "Exec=" + execArgument(program) + " %u\n";
    text += "Terminal=false\nCategories=Utility;AudioVideo;\n";
    text += "MimeType=x-scheme-handler/vell;\n";
    text += "X-Vell-Identifier=" + entryValue(version.identifier) + "\n";
    text += "X-Vell-Version=" + entryValue(version.shortVersion) + "\n";
    text += "X-Vell-Build=" + entryValue(version.build) + "\n";
    return text;
}

std::optional<BuildVersion> versionFromDesktopEntry(std::string_view text) {
    std::optional<std::string> identifier, shortVersion, build;
    bool inMainGroup = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
                s.remove_prefix(1);
            }
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
                s.remove_suffix(1);
            }
            return std::string(s);
        };
        const std::string key = trim(line.substr(0, equals));
        std::string value = trim(line.substr(equals + 1));
        if (key == "X-Vell-Identifier") {
            identifier = std::move(value);
        } else if (key == "X-Vell-Version") {
            shortVersion = std::move(value);
        } else if (key == "X-Vell-Build") {
            build = std::move(value);
        }
    }
    if (!identifier || !shortVersion || !build) {
        return std::nullopt;
    }
    return BuildVersion{*identifier, *shortVersion, *build};
}

AppInstallation::AppInstallation(InstallFileSystem& files, InstallLocations locations)
    : files_(files), locations_(std::move(locations)) {}

void AppInstallation::validateInstalled(const fs::path& candidate) const {
    const auto kind = files_.kind(candidate);
    if (!kind) {
        refuse(std::errc::no_such_file_or_directory, candidate, "The application is missing");
    }
    if (*kind == FileKind::symbolicLink) {
        refuse(std::errc::too_many_symbolic_link_levels, candidate,
               "A link is not taken for the application");
    }
    if (*kind != FileKind::regular || !files_.isExecutable(candidate)) {
        refuse(std::errc::permission_denied, candidate, "The application is not a program");
    }
}

void AppInstallation::validate(const fs::path& candidate, const fs::path& reference) const {
    validateInstalled(candidate);
    if (candidate != reference && !files_.sameContents(candidate, reference)) {
        refuse(std::errc::io_error, candidate, "The copy differs from the application");
    }
}

fs::path AppInstallation::copy(const fs::path& source, std::string_view name,
                               const BuildVersion& version, const Verify& verify) {
    const Verify check =
        verify ? verify : [this](const fs::path& c, const fs::path& r) { validate(c, r); };
    const fs::path destination = locations_.program();
    if (files_.kind(destination)) {
        refuse(std::errc::file_exists, destination, "Something is already installed there");
    }
    check(source, source);
    const fs::path temporary =
        files_.makeTemporaryFolder(locations_.programFolder, temporaryFolderPattern);
    struct Cleanup {
        InstallFileSystem& files;
        fs::path folder;
        ~Cleanup() { files.removeAll(folder); }
    } cleanup{files_, temporary};
    const fs::path copied = temporary / destination.filename();
    files_.copyFile(source, copied);
    check(copied, source);
    files_.moveExclusively(copied, destination);
    files_.writeText(locations_.desktopEntry(), desktopEntryText(destination, name, version));
    return destination;
}

RelaunchCommand relaunchCommand(long pid, const fs::path& program) {
    if (pid < 1) {
        throw std::invalid_argument("The process to wait for is missing.");
    }
    static constexpr std::string_view script = "attempt=0\n"
                                               "while kill -0 \"$1\" 2>/dev/null; do\n"
                                               "  attempt=$((attempt + 1))\n"
                                               "  [ \"$attempt\" -lt 300 ] || exit 1\n"
                                               "  sleep 0.1\n"
                                               "done\n"
                                               "exec \"$2\"\n";
    return RelaunchCommand{
        "/bin/sh",
        {"-c", std::string(script), "vell-install-relaunch", std::to_string(pid), program.string()},
        {"PATH=/usr/bin:/bin:/usr/sbin:/sbin"}};
}

} // namespace vell::install
