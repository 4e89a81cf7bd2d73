#pragma once

// The installer's durable queue: "install-queue.json" in the store's metadata folder, one JSON
// array of manifests (the running one first) with sorted keys and no added white space. Writes
// replace the file atomically; failures of either direction are swallowed, because a lost
// queue only means the user starts an install again. Any thread; callers serialise writes.

#include <filesystem>
#include <vector>

namespace vell {

struct ModelManifest;

struct InstallQueueStore {
    static constexpr const char* fileName = "install-queue.json";

    std::filesystem::path fileURL;

    explicit InstallQueueStore(const std::filesystem::path& directory)
        : fileURL(directory / fileName) {}

    // Creates the folder when needed; the previous file stays when anything fails.
    void save(const std::vector<ModelManifest>& manifests) const;
    // Empty when the file is missing, unreadable, or any element fails to decode.
    std::vector<ModelManifest> load() const;
};

} // namespace vell
