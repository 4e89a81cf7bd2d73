#include "VellModelStore/Install/InstalledAssetInspector.hpp"

#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/Integrity/IntegrityVerifier.hpp"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace vell::InstalledAssetInspector {

namespace fs = std::filesystem;

Verdict inspect(const ModelManifest& manifest, const fs::path& folder) {
    if (!manifest.pinned) {
        // Without sizes and digests nothing on disk can be recognised as this model.
        return Verdict::absent();
    }
    const auto missing = IntegrityVerifier::missingFiles(manifest, folder);
    if (!missing.empty()) {
        return missing.size() == manifest.files.size() ? Verdict::absent() : Verdict::partial();
    }
    const auto marker = InstallMarker::read(folder);
    if (!marker) {
        return Verdict::installedWithoutMarker();
    }
    if (marker->matches(manifest)) {
        return Verdict::installed();
    }
    return Verdict::supersededRevision(marker->assetRevision);
}

ModelAssetState assetState(const ModelManifest& manifest, const fs::path& folder) {
    switch (inspect(manifest, folder).kind) {
    case Verdict::Case::partial:
        return ModelAssetState::staged();
    case Verdict::Case::installed:
    case Verdict::Case::installedWithoutMarker:
        return ModelAssetState::cold();
    case Verdict::Case::absent:
    case Verdict::Case::supersededRevision:
        break;
    }
    return ModelAssetState::absent();
}

void requireVerificationAfterLoadFailure(const ModelManifest& manifest, const fs::path& folder) {
    if (inspect(manifest, folder).kind != Verdict::Case::installed) {
        return;
    }
    const fs::path marker = folder / InstallMarker::fileName;
    if (::unlink(marker.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "Cannot remove the install marker " + marker.string());
    }
}

Task<bool> canAdopt(ModelManifest manifest, fs::path folder) {
    ModelManifest digested = manifest;
    digested.files.clear();
    for (const auto& file : manifest.files) {
        if (file.sha256) {
            digested.files.push_back(file);
        }
    }
    if (digested.files.empty()) {
        co_return false;
    }
    bool proven = true;
    try {
        co_await IntegrityVerifier::verifyAll(std::move(digested), std::move(folder),
                                              IntegrityVerifier::defaultConcurrency());
    } catch (...) {
        proven = false;
    }
    co_return proven;
}

} // namespace vell::InstalledAssetInspector
