#pragma once

// Showing a folder, or a file selected in its folder, in the user's file manager: the
// org.freedesktop.FileManager1 service on the session bus, and "xdg-open" on the folder where no
// such service answers. Test double: testing/FileManager/FakeFileManagerReveal. Any thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vell::platform {

class FileManagerReveal {
public:
    virtual ~FileManagerReveal() = default;
    // False when neither the service nor the opener could be reached.
    virtual bool showFolder(const std::filesystem::path& folder) = 0;
    virtual bool showItem(const std::filesystem::path& item) = 0;
};

// "file://" and the absolute path with every byte outside the unreserved set and "/"
// percent-encoded.
std::string fileURI(const std::filesystem::path& path);

struct LinuxFileManagerRevealOptions {
    // The session bus's address; none: the user's session bus.
    std::optional<std::string> busAddress;
    // The opener run (without a shell) when the service does not answer; empty: none.
    std::filesystem::path opener = "/usr/bin/xdg-open";
};

std::unique_ptr<FileManagerReveal>
makeLinuxFileManagerReveal(LinuxFileManagerRevealOptions options = {});

} // namespace vell::platform
