#include "VellPlatform/Files/FileLocations.hpp"

#include "VellCore/Models/ModelStorageLocation.hpp"

namespace vell::platform {

std::vector<std::filesystem::path> LinuxFileLocations::applicationSupportDirectories() const {
    if (auto folder = ModelStorageLocation::applicationSupport())
        return {*folder};
    return {};
}

} // namespace vell::platform
