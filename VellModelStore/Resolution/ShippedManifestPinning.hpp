#pragma once

// The maintainer's side of manifest completion: every unpinned manifest of the shipped
// resource folder completed from the hub, as the store would complete it before a download,
// and written back pinned, so that a release can ship exact commits, sizes and digests.
// Runs on the calling task; writes files in the folder.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Models/ModelManifest.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class ModelManifestResolver;

namespace ShippedManifestPinning {

struct Outcome {
    // The manifest's file name in the folder.
    std::string fileName;
    // The manifest as written back; none when it was already pinned or failed.
    std::optional<ModelManifest> pinned;
    // Why it could not be completed or written; none on success.
    std::optional<std::string> failure;
};

// Every "*.json" of `folder` in file-name order. Unpinned ones are completed through
// `resolver` (its kept copies are not consulted) and replaced atomically by their pinned form,
// keys sorted and indented by two spaces; others are left untouched. One failure does not stop
// the others.
Task<std::vector<Outcome>> pinFolder(std::filesystem::path folder,
                                     const ModelManifestResolver& resolver);

} // namespace ShippedManifestPinning
} // namespace vell
