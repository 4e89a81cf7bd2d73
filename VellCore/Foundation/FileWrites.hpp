#pragma once

// Putting bytes on disk so that a reader sees the old file or the new one, never a part: the
// bytes go to a temporary file beside the target, are synced, and the temporary is renamed
// over the target. Every failure throws std::filesystem::filesystem_error (a
// std::system_error) carrying the errno of the failed call and the path concerned.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vell::files {

// Writes every byte to `fd`, retrying short and interrupted writes; `path` names it in errors.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path);

// The whole contents of `path`.
std::string readWholeFile(const std::filesystem::path& path);

// One replacement in progress: the temporary file holding the bytes. With `exactMode` the file
// has exactly that mode, whatever the process's umask, before its first byte is written, so a
// private file is never readable by others, not even briefly; without it the file gets the
// process's default permissions (0666 less the umask). Destroying it before `commit` removes
// the temporary.
class AtomicReplacement {
public:
    AtomicReplacement(std::filesystem::path target, std::string_view bytes,
                      std::optional<mode_t> exactMode);
    ~AtomicReplacement();
    AtomicReplacement(const AtomicReplacement&) = delete;
    AtomicReplacement& operator=(const AtomicReplacement&) = delete;

    // Flushes the bytes to the disk and closes the temporary.
    void sync();
    // Renames the temporary over the target; `sync` must have run.
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// Writes, syncs and renames in one call; private (0600) unless told otherwise. The folder must
// exist.
void writeAtomically(const std::filesystem::path& file, std::string_view bytes,
                     std::optional<mode_t> exactMode = 0600);

} // namespace vell::files
