#pragma once

// Completes unpinned manifests from the model hub. A shipped manifest may name only a
// repository, a branch and the paths of its files, because the commit, the sizes and the
// digests can only be read from the hub. Before the first download the resolver asks the hub
// once:
//
//   GET /api/models/<repository>/revision/<revision>            → the commit ("sha")
//   GET /api/models/<repository>/tree/<commit>[/<subpath>]?recursive=1
//                                                                → every file with its size,
//                                                                  and for large (LFS) files
//                                                                  their SHA-256 ("lfs.oid")
//
// Small files kept in git itself have no SHA-256 in the listing, only their git object id; the
// resolver downloads each of them, checks its size and its git object id against the listing,
// and takes the SHA-256 of the bytes it received. What the hub says about a large file is taken
// as it stands: the installer's verification of size and digest after the download catches a
// hub whose listing and files disagree.
//
// The completed manifest is kept (with the manifest it completes) in the store's folder, so that
// every later launch, inspection, verification, resume and repair uses the same pinned
// manifest; a changed shipped manifest is completed again.
//
// Threading: `complete` and `resolve` may run on any task, several at once for different
// models; the synchronous members run on the caller's thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class ModelByteStreaming;

class ModelManifestResolver {
public:
    using ManifestsByID = std::map<std::string, ModelManifest, std::less<>>;

    // `storeDirectory` holds one "<modelID>.json" per completed manifest.
    ModelManifestResolver(std::shared_ptr<ModelByteStreaming> streamer, ModelHubSettings hub,
                          std::filesystem::path storeDirectory);

    // `manifest` as the hub describes it now: pinned to the revision's commit, every file with
    // its exact size and SHA-256; an empty file list becomes every file of the repository (below
    // the subpath). A pinned manifest comes back unchanged. Throws ModelStoreError: httpStatus
    // or transport for a failed request, modelUnsupported when a listed file is not on the hub
    // or the hub's answers cannot be read, sizeMismatch or checksumMismatch when a small file
    // disagrees with the listing.
    Task<ModelManifest> complete(ModelManifest manifest) const;

    // The kept completion of exactly this unpinned manifest; none when there is none.
    std::optional<ModelManifest> stored(const ModelManifest& unpinned) const;

    // A pinned manifest as it is; else the kept completion, or a new one from the hub, kept.
    Task<ModelManifest> resolve(ModelManifest manifest) const;

    // `manifests` with every unpinned one replaced by its kept completion where there is one.
    ManifestsByID overlay(ManifestsByID manifests) const;

    const std::filesystem::path& storeDirectory() const { return storeDirectory_; }

private:
    std::optional<std::filesystem::path> storeFile(const ModelManifest& manifest) const;
    void keep(const ModelManifest& unpinned, const ModelManifest& completed) const;

    std::shared_ptr<ModelByteStreaming> streamer_;
    ModelHubSettings hub_;
    std::filesystem::path storeDirectory_;
};

} // namespace vell
