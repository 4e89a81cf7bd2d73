#pragma once

#include <filesystem>
#include <vector>

namespace vell::platform {

// Where the desktop keeps a user's per-application data. Modules ask this instead of reading the
// environment themselves, so tests can point them at a temporary folder.
class FileLocations {
public:
    virtual ~FileLocations() = default;

    // The folders that hold applications' data for the current user, most preferred first.
    // Empty when the desktop has none (no home folder).
    virtual std::vector<std::filesystem::path> applicationSupportDirectories() const = 0;
};

// The XDG base-directory rules: $XDG_DATA_HOME when it is an absolute path, otherwise the home
// folder's .local/share (the one rule the model store's location follows too).
class LinuxFileLocations final : public FileLocations {
public:
    std::vector<std::filesystem::path> applicationSupportDirectories() const override;
};

} // namespace vell::platform
