#pragma once

// Where the helper program finds its files, who it is, and the hand-over to the installed copy.
//
// Command line (options case-sensitive, each value a separate argument):
//   (none)                                    both files from the executable's own place: it must
//                                             sit in a folder "Agent Access"; the database is
//                                             "vell.sqlite" beside that folder, the marker
//                                             "enabled" inside it
//   --launch-installed PATH                   become the installed helper at PATH (only these two)
//   --database PATH --access-marker PATH      these two files, in either order
//
// Plain values and functions; any thread.

#include "VellCore/Foundation/Error.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vell::mcp {

// Every bad command line and every refused hand-over.
class LocationError : public Error {
public:
    LocationError() : Error("invalidArguments") {}
};

// The absolute, standardised path of the running executable with its symbolic links resolved.
std::filesystem::path runningProgramPath();

struct Locations {
    std::filesystem::path databaseURL;
    std::filesystem::path accessMarkerURL;

    // Throws LocationError. `programPath` is the running executable (resolved).
    Locations(const std::vector<std::string>& arguments,
              const std::filesystem::path& programPath = runningProgramPath());
};

// The file the helper runs from, as it was at start.
struct HelperIdentity {
    std::filesystem::path path;
    std::uint64_t fileNumber = 0;
    std::uint64_t deviceNumber = 0;

    // Reads the running executable's file numbers; throws std::system_error when it cannot.
    explicit HelperIdentity(const std::filesystem::path& programPath = runningProgramPath());

    // Whether the file at `path` is still the one the helper started from: false once it was
    // replaced or removed, or cannot be read. Never throws; any thread.
    bool isCurrent() const;
};

struct InstalledHelperLauncher {
    InstalledHelperLauncher() = delete;
    // False when no hand-over was asked for. Otherwise replaces the process with the installed
    // helper (never returning) or throws: LocationError for a refused target, std::system_error
    // when the replacement fails.
    static bool runIfRequested(const std::vector<std::string>& arguments,
                               const std::filesystem::path& programPath = runningProgramPath());
};

// "short+build" when both are present, else "development".
std::string helperVersion(const std::optional<std::string>& shortVersion,
                          const std::optional<std::string>& buildNumber);

} // namespace vell::mcp
