#include "VellPlatform/testing/Files/FakeFileLocations.hpp"

namespace vell::platform::testing {

FakeFileLocations::FakeFileLocations(std::vector<std::filesystem::path> folders_)
    : folders(std::move(folders_)) {}

std::vector<std::filesystem::path> FakeFileLocations::applicationSupportDirectories() const {
    return folders;
}

} // namespace vell::platform::testing
