#pragma once

// Whole-file reads and replacement for the store's small records (install marker, queue, warm
// records, job files): a reader sees the old file or the new one, never a part.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vell::AtomicFile {

// Writes `contents` to a temporary file beside `path` (mode `mode`), flushes it to disk and
// renames it over `path`. The folder must exist. Throws std::system_error; the temporary file
// is removed on failure.
void write(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0600);

// The whole contents of `path`; nothing when it cannot be opened or read. Records read this
// way fall back to their empty state rather than fail.
std::optional<std::string> read(const std::filesystem::path& path);

} // namespace vell::AtomicFile
