#pragma once

// The two ways diagnostics and crash reporting put bytes on disk. Both create private files
// (0600) and throw std::system_error carrying the errno of the failed call.

#include <filesystem>
#include <string>

namespace vell::diagnosticfiles {

// Writes every byte to `fd`, retrying short and interrupted writes; `path` names it in errors.
void writeAll(int fd, const std::string& bytes, const std::filesystem::path& path);

// Temporary name, fsync, rename: a reader sees the old file or the new one, never a part. On
// failure the temporary file is removed.
void writeAtomically(const std::filesystem::path& path, const std::string& bytes);

} // namespace vell::diagnosticfiles
