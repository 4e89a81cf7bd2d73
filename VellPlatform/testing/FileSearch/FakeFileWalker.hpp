#pragma once

// A walker over a fixed list of paths: hands over those whose file name matches, in batches of
// `batchSize`, and records what it was asked.

#include "VellPlatform/FileSearch/FileWalker.hpp"

#include <mutex>

namespace vell::platform::testing {

class FakeFileWalker final : public FileWalker {
public:
    explicit FakeFileWalker(std::vector<std::string> paths, std::size_t batchSize = 2)
        : paths_(std::move(paths)), batchSize_(batchSize) {}

    Task<void> walk(std::filesystem::path folder, Matches matches, FileWalkLimits,
                    Receive receive) override {
        {
            std::lock_guard lock(mutex_);
            folders_.push_back(folder);
        }
        std::vector<std::string> batch;
        for (const auto& path : paths_) {
            if (path.rfind(folder.string(), 0) == 0 &&
                matches(std::filesystem::path(path).filename().string())) {
                batch.push_back(path);
            }
            if (batch.size() == batchSize_) {
                std::vector<std::string> full = std::move(batch);
                batch.clear();
                co_await receive(std::move(full));
            }
        }
        if (!batch.empty()) {
            co_await receive(std::move(batch));
        }
    }

    std::vector<std::filesystem::path> folders() const {
        std::lock_guard lock(mutex_);
        return folders_;
    }

private:
    std::vector<std::string> paths_;
    std::size_t batchSize_;
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> folders_;
};

} // namespace vell::platform::testing
