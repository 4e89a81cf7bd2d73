#pragma once

// Checks a model folder's files against its manifest: a cheap check (existence and size, no
// byte read) and a full one (size and SHA-256, streamed in fixed chunks, several files at once).
// A manifest path that is absolute or leads out of the folder is never opened: it counts as
// missing. Stateless; the synchronous operations run on the caller's thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Models/ModelManifest.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vell::IntegrityVerifier {

inline constexpr std::size_t defaultChunkBytes = 4 * 1024 * 1024;

// `folder` joined with a manifest-relative `path`, or none when the path is empty, absolute or
// leaves the folder.
std::optional<std::filesystem::path> fileLocation(const std::filesystem::path& folder,
                                                  const std::string& path);

// The paths, in manifest order, that are absent or whose size differs. Never throws.
std::vector<std::string> missingFiles(const ModelManifest& manifest,
                                      const std::filesystem::path& folder);

// Throws ModelStoreError incompleteInstall (unreadable or absent), sizeMismatch, or
// checksumMismatch (expected digest in lower case); a read error while hashing is the file
// system's std::system_error.
void verify(const ManifestFile& file, const std::filesystem::path& folder);

// Verifies every file, at most `maximumConcurrency` (at least 1) at once on the shared pool.
// The first failure cancels the rest, waits for the running ones and is thrown.
Task<void> verifyAll(ModelManifest manifest, std::filesystem::path folder,
                     std::size_t maximumConcurrency);

// Lower-case hexadecimal SHA-256 of a file, read `chunkBytes` at a time.
std::string sha256(const std::filesystem::path& file, std::size_t chunkBytes = defaultChunkBytes);

// What installs and adoptions pass as `maximumConcurrency`: active cores minus 2, at least 2.
std::size_t defaultConcurrency();

} // namespace vell::IntegrityVerifier
