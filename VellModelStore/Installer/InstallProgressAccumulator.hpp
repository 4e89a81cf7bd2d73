#pragma once

// The byte and file counts of one install run, shared by its parallel downloads, and the
// throttle of their progress events (one per 0.2 seconds for the whole run). Any thread: one
// lock guards the counts, held only for the arithmetic.

#include "VellCore/Models/DownloadProgress.hpp"

#include <cstdint>
#include <mutex>

namespace vell {

class InstallProgressAccumulator {
public:
    static constexpr double publicationInterval = 0.2;

    InstallProgressAccumulator(std::int64_t totalBytes, std::int64_t totalFiles, double startedAt);

    // Completed bytes stay within 0…totalBytes, completed files within 0…totalFiles.
    void add(std::int64_t bytes);
    void remove(std::int64_t bytes);
    void finishFile();

    // The counts at clock reading `at`, with a rate once more than half a second has passed.
    DownloadProgress snapshot(double at) const;
    // True (and the reading is remembered) when `publicationInterval` has passed since the last
    // throttled publication, or since the start.
    bool claimPublication(double at);

private:
    mutable std::mutex mutex_;
    const std::int64_t totalBytes_;
    const std::int64_t totalFiles_;
    const double startedAt_;
    std::int64_t completedBytes_ = 0;
    std::int64_t completedFiles_ = 0;
    double lastPublishedAt_;
};

} // namespace vell
