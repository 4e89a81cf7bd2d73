#pragma once

// Small file-system steps the store's shared files are written with. Failures are thrown as
// std::filesystem::filesystem_error carrying the errno of the failed call. Callable from any
// thread.

#include "VellCore/Foundation/FileWrites.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::storage::files {

// Replaces `file` with `bytes` so that no reader ever sees a part of them: written to a
// temporary name in the same folder, synced, then renamed over `file`. Created with the
// process's default permissions. On failure the temporary file is removed.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes);
// The same, with the file created with exactly `permissions` (e.g. 0600) before its first byte
// is written, whatever the process's umask: no reader ever sees it with wider permissions.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes,
                     std::filesystem::perms permissions);

// Creates `folder` and every missing parent with exactly `permissions` (e.g. 0700), set on
// each new folder before anything is put into it, whatever the umask. Folders that already
// exist are accepted as they are. Throws the failing call's error.
void createDirectories(const std::filesystem::path& folder, std::filesystem::perms permissions);

// Several files written as `writeAtomically` writes one, with the syncs gathered: each `add`
// writes a temporary file, `commit` syncs them all side by side and only then renames each into
// place. Syncs that wait together share the file system's journal commits, which are most of
// the time a note's revision takes. Files not committed (a failure, or destruction without
// `commit`) leave only their temporary files removed.
class AtomicWriteBatch {
public:
    AtomicWriteBatch();
    ~AtomicWriteBatch();
    AtomicWriteBatch(const AtomicWriteBatch&) = delete;
    AtomicWriteBatch& operator=(const AtomicWriteBatch&) = delete;

    void add(const std::filesystem::path& file, std::string_view bytes);
    void commit();

private:
    struct Pending;
    std::vector<Pending> pending_;
};

// The destination of the symbolic link at `link`; nullopt when it is no link or unreadable.
std::optional<std::string> linkDestination(const std::filesystem::path& link);

// Whether anything (a dangling link included) stands at `path`.
bool entryExists(const std::filesystem::path& path);

// The shortest decimal text that reads back to `value`, always with a point and at least one
// fractional digit ("1700000000.0", "1700000000.25").
std::string shortestDecimal(double value);

} // namespace vell::storage::files
