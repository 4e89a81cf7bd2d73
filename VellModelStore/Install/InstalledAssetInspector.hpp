#pragma once

// What a model's live folder holds, decided from file sizes and the install marker without
// hashing; the asset state that follows from it; withdrawing the marker after a failed load;
// and proving an unmarked folder by digest. Stateless; the synchronous operations run on the
// caller's thread or actor.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Models/ModelAssetState.hpp"

#include <filesystem>
#include <string>
#include <variant>

namespace vell {

struct ModelManifest;

namespace InstalledAssetInspector {

struct Verdict {
    enum class Case { supersededRevision, absent, partial, installed, installedWithoutMarker };
    Case kind = Case::absent;
    // For `supersededRevision`: the asset revision the folder's marker records.
    std::string markerRevision;

    static Verdict supersededRevision(std::string revision) {
        return {Case::supersededRevision, std::move(revision)};
    }
    static Verdict absent() { return {Case::absent, {}}; }
    static Verdict partial() { return {Case::partial, {}}; }
    static Verdict installed() { return {Case::installed, {}}; }
    static Verdict installedWithoutMarker() { return {Case::installedWithoutMarker, {}}; }

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// Files missing or of the wrong size: absent when all are, partial when some are. Complete
// files: installed with a matching marker, without marker when none can be read, superseded
// when the marker describes something else. A manifest without files is decided by its marker;
// an unpinned one (not yet completed from the hub) is absent.
Verdict inspect(const ModelManifest& manifest, const std::filesystem::path& folder);

// absent → absent, partial → staged, installed (with or without marker) → cold,
// superseded → absent.
ModelAssetState assetState(const ModelManifest& manifest, const std::filesystem::path& folder);

// Deletes the marker of an `installed` folder so the next install request proves or downloads
// the files again; other verdicts change nothing. Throws the deletion's error.
void requireVerificationAfterLoadFailure(const ModelManifest& manifest,
                                         const std::filesystem::path& folder);

// True when the manifest has files with digests and every one of them verifies (size and
// SHA-256); files without digest are not looked at. Never throws.
Task<bool> canAdopt(ModelManifest manifest, std::filesystem::path folder);

} // namespace InstalledAssetInspector
} // namespace vell
