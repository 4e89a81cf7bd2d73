#pragma once

// The file operations installing the application into the user's own folders needs, behind an
// interface so the installation's decisions can be tested over a fake as well as over real
// temporary folders. Failures throw std::system_error (std::filesystem::filesystem_error) with
// the errno of the failed call. Main thread; every call is quick local file work.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vell::install {

enum class FileKind { regular, symbolicLink, directory, other };

class InstallFileSystem {
public:
    virtual ~InstallFileSystem() = default;
    // What is at `path` itself (links are not followed); none when nothing is there or its
    // attributes cannot be read.
    virtual std::optional<FileKind> kind(const std::filesystem::path& path) const = 0;
    virtual bool isExecutable(const std::filesystem::path& path) const = 0;
    // The volume holding `path` is mounted read-only; false when that cannot be told.
    virtual bool isOnReadOnlyVolume(const std::filesystem::path& path) const = 0;
    // A new private folder in `parent` named from `pattern` (ending in "XXXXXX"); the parent is
    // made first when missing.
    virtual std::filesystem::path makeTemporaryFolder(const std::filesystem::path& parent,
                                                      std::string_view pattern) = 0;
    // A copy of the regular file `from` at the new path `to`, executable by its owner.
    virtual void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Byte for byte; false when either cannot be read.
    virtual bool sameContents(const std::filesystem::path& a,
                              const std::filesystem::path& b) const = 0;
    // Moves `from` to `to`, failing with EEXIST when `to` appeared meanwhile.
    virtual void moveExclusively(const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;
    // Removes a folder and what it holds; errors are ignored.
    virtual void removeAll(const std::filesystem::path& path) noexcept = 0;
    virtual std::optional<std::string> readText(const std::filesystem::path& path) const = 0;
    // Replaces the file whole (readable by others: a desktop entry); the folder is made first.
    virtual void writeText(const std::filesystem::path& path, std::string_view text) = 0;
};

std::unique_ptr<InstallFileSystem> makePosixInstallFileSystem();

} // namespace vell::install
