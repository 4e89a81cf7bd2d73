#pragma once

#include "VellPlatform/FileManager/FileManagerReveal.hpp"

#include <mutex>
#include <vector>

namespace vell::platform::testing {

// Remembers what it was asked to show; answers `reachable`.
class FakeFileManagerReveal final : public FileManagerReveal {
public:
    bool showFolder(const std::filesystem::path& folder) override {
        std::lock_guard lock(mutex_);
        folders.push_back(folder);
        return reachable;
    }
    bool showItem(const std::filesystem::path& item) override {
        std::lock_guard lock(mutex_);
        items.push_back(item);
        return reachable;
    }

    std::vector<std::filesystem::path> folders, items;
    bool reachable = true;

private:
    std::mutex mutex_;
};

} // namespace vell::platform::testing
