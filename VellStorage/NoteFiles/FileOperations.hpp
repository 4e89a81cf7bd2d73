#pragma once

// Small file-system steps the store's shared files are written with. Failures are thrown as
// std::filesystem::filesystem_error carrying the errno of the failed call. Callable from any
// thread.

#include "VellCore/Foundation/FileWrites.hpp"

#include <filesystem>
#include <functional>
#include <memory>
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

// The files of a folder no reader can reach yet (a note revision being staged, which nothing
// references until its transaction commits), written straight under their final names: each
// `add` creates its file (never over an existing one) and writes it; `sync` waits until every
// file's bytes are on the disk, and the folder may be referenced only after it returned. The
// files share one journal commit, which is most of what a revision's write waits for. The
// first failure is thrown. Destroying a batch closes its files and leaves them in place: the
// folder's owner removes a folder it gives up. `sync` may run on another thread than `add`
// (see `BackgroundSync`), one at a time.
class StagedFileWrites {
public:
    StagedFileWrites();
    ~StagedFileWrites();
    StagedFileWrites(StagedFileWrites&&) noexcept;
    StagedFileWrites& operator=(StagedFileWrites&&) noexcept;
    StagedFileWrites(const StagedFileWrites&) = delete;
    StagedFileWrites& operator=(const StagedFileWrites&) = delete;

    void add(const std::filesystem::path& file, std::string_view bytes);
    // Afterwards the batch is empty (also after a failure).
    void sync();

private:
    struct File {
        std::filesystem::path path;
        int fd = -1;
    };
    void closeAll() noexcept;
    std::vector<File> files_;
};

// Blocking file work (a batch's sync) done on a thread of a small pool kept for it, while the
// caller goes on: the wait for the disk overlaps the caller's own work. The pool lives as long
// as the process and its work never waits for anything else, so waiting for it cannot deadlock
// an executor. `wait` blocks until the work is done and throws its failure; a task destroyed
// without `wait` still waits for its work (dropping the failure), so the work never outlives
// what it was given. Owned and waited for by one thread.
class BackgroundSync {
public:
    explicit BackgroundSync(std::function<void()> work);
    ~BackgroundSync();
    BackgroundSync(BackgroundSync&&) noexcept;
    BackgroundSync& operator=(BackgroundSync&&) noexcept;
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    // Once: further calls return at once.
    void wait();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The destination of the symbolic link at `link`; nullopt when it is no link or unreadable.
std::optional<std::string> linkDestination(const std::filesystem::path& link);

// Whether anything (a dangling link included) stands at `path`.
bool entryExists(const std::filesystem::path& path);

// The shortest decimal text that reads back to `value`, always with a point and at least one
// fractional digit ("1700000000.0", "1700000000.25").
std::string shortestDecimal(double value);

} // namespace vell::storage::files
