#include "VellModelStore/Installer/InstallQueueStore.hpp"

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Files/AtomicFile.hpp"

namespace vell {

void InstallQueueStore::save(const std::vector<ModelManifest>& manifests) const {
    try {
        std::filesystem::create_directories(fileURL.parent_path());
        files::writeAtomically(fileURL, encodeJSON(manifests));
    } catch (const std::exception&) {
        // The queue is a convenience across launches; the install itself goes on.
    }
}

std::vector<ModelManifest> InstallQueueStore::load() const {
    const auto contents = AtomicFile::read(fileURL);
    if (!contents) {
        return {};
    }
    try {
        return decodeJSON<std::vector<ModelManifest>>(*contents);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace vell
