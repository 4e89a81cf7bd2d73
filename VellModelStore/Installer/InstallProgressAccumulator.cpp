#include "VellModelStore/Installer/InstallProgressAccumulator.hpp"

#include <algorithm>

namespace vell {

InstallProgressAccumulator::InstallProgressAccumulator(std::int64_t totalBytes,
                                                       std::int64_t totalFiles, double startedAt)
    : totalBytes_(totalBytes), totalFiles_(totalFiles), startedAt_(startedAt),
      lastPublishedAt_(startedAt) {}

void InstallProgressAccumulator::add(std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    completedBytes_ = std::min(completedBytes_ + bytes, totalBytes_);
}

void InstallProgressAccumulator::remove(std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    completedBytes_ = std::max<std::int64_t>(completedBytes_ - bytes, 0);
}

void InstallProgressAccumulator::finishFile() {
    std::lock_guard lock(mutex_);
    completedFiles_ = std::min(completedFiles_ + 1, totalFiles_);
}

DownloadProgress InstallProgressAccumulator::snapshot(double at) const {
    std::lock_guard lock(mutex_);
    DownloadProgress progress;
    progress.completedBytes = completedBytes_;
    progress.totalBytes = totalBytes_;
    progress.completedFiles = completedFiles_;
    progress.totalFiles = totalFiles_;
    const double elapsed = at - startedAt_;
    if (elapsed > 0.5) {
        progress.bytesPerSecond = static_cast<double>(completedBytes_) / elapsed;
    }
    return progress;
}

bool InstallProgressAccumulator::claimPublication(double at) {
    std::lock_guard lock(mutex_);
    if (at - lastPublishedAt_ < publicationInterval) {
        return false;
    }
    lastPublishedAt_ = at;
    return true;
}

} // namespace vell
