#pragma once

// Installing a packaged single-file build (an AppImage) into the user's own folders: the
// program goes to "~/.local/bin" under a fixed name, through a private temporary folder beside
// it and an exclusive move, so nothing already there is ever overwritten; a desktop entry in
// "~/.local/share/applications" makes it appear among the user's applications and carries the
// identifier and version a later copy compares against. This desktop has no code signatures:
// a candidate must be a regular executable file (never a symbolic link), and a fresh copy must
// be byte for byte the program it was made from. Main thread.

#include "VellMac/Install/InstallFileSystem.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell::install {

inline constexpr std::string_view applicationIdentifier = "com.korvane.vell.mac";
inline constexpr std::string_view temporaryFolderPattern = ".vell-install.XXXXXX";

struct InstallLocations {
    std::filesystem::path programFolder;      // "~/.local/bin"
    std::filesystem::path applicationsFolder; // "~/.local/share/applications"
    std::filesystem::path program() const { return programFolder / "vell-one"; }
    std::filesystem::path desktopEntry() const { return applicationsFolder / "vell-one.desktop"; }

    // Under `home`.
    static InstallLocations forHome(const std::filesystem::path& home);
};

// What a build says of itself, and what the installed desktop entry says of the installed copy.
struct BuildVersion {
    std::string identifier;
    std::string shortVersion; // "1.2"
    std::string build;        // "41"
    friend bool operator==(const BuildVersion&, const BuildVersion&) = default;
};

// Digit runs compare as numbers, the rest character by character: "1.10" > "1.9".
int compareNumerically(std::string_view a, std::string_view b);

// The installed copy may be opened instead of this one: same identifier, and its version (then
// build) is the same or newer. None of the version strings may be empty.
bool installedCopyIsCurrent(const BuildVersion& installed, const BuildVersion& running);

// The desktop entry naming `program`, with the scheme handler for "vell:" links and the
// identifier and version keys a later installation reads back.
std::string desktopEntryText(const std::filesystem::path& program, std::string_view name,
                             const BuildVersion& version);
// The identifier and version keys of an entry; none when any is missing.
std::optional<BuildVersion> versionFromDesktopEntry(std::string_view text);

class AppInstallation {
public:
    // Throws unless `candidate` may stand for `reference` (see the file comment).
    using Verify = std::function<void(const std::filesystem::path& candidate,
                                      const std::filesystem::path& reference)>;

    AppInstallation(InstallFileSystem& files, InstallLocations locations);

    // The default check: a regular executable file that is not a link, and, when it is not the
    // reference itself, the same bytes as the reference.
    void validate(const std::filesystem::path& candidate,
                  const std::filesystem::path& reference) const;
    // The installed copy: a regular executable file that is not a link.
    void validateInstalled(const std::filesystem::path& candidate) const;

    // Copies `source` to the program location and writes the desktop entry; returns the
    // installed program. Throws when anything is already at the program location (EEXIST),
    // when a check or a file operation fails. The temporary folder never stays behind.
    std::filesystem::path copy(const std::filesystem::path& source, std::string_view name,
                               const BuildVersion& version, const Verify& verify = nullptr);

private:
    InstallFileSystem& files_;
    InstallLocations locations_;
};

// The process that starts the installed copy once this one has gone: "/bin/sh" running a small
// script that polls every 0.1 s whether `pid` still exists, gives up with status 1 after about
// 30 s, and then replaces itself with the installed program. Only PATH is passed on.
struct RelaunchCommand {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::vector<std::string> environment; // "NAME=value"
};
// Throws std::invalid_argument for a process identifier below 1.
RelaunchCommand relaunchCommand(long pid, const std::filesystem::path& program);

} // namespace vell::install
