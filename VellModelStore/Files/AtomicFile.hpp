#pragma once

// Reading the store's small records (install marker, queue, warm records, job files), which
// are written whole with `files::writeAtomically` (VellCore/Foundation/FileWrites.hpp): a
// reader sees the old file or the new one, never a part.

#include <filesystem>
#include <optional>
#include <string>

namespace vell::AtomicFile {

// The whole contents of `path`; nothing when it cannot be opened or read. Records read this
// way fall back to their empty state rather than fail.
std::optional<std::string> read(const std::filesystem::path& path);

} // namespace vell::AtomicFile
