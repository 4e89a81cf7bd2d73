#pragma once

#include "VellPlatform/Files/FileLocations.hpp"

namespace vell::platform::testing {

// Answers with whatever folders the test set; an empty list plays a desktop without a home.
class FakeFileLocations final : public FileLocations {
public:
    FakeFileLocations() = default;
    explicit FakeFileLocations(std::vector<std::filesystem::path> folders);

    std::vector<std::filesystem::path> applicationSupportDirectories() const override;

    std::vector<std::filesystem::path> folders;
};

} // namespace vell::platform::testing
