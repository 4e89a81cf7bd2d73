#pragma once

// Every location of the model store, composed in one place. Under the instance folder:
//
//   Models/                                   modelsRoot()
//   Models/ASR | Diarization | VAD | Language categoryDirectory(category)
//   Models/<category>/<installDirectoryName>  installedDirectory(manifest): the live install
//   Models/.staging/<modelID>/<assetRevision> stagingDirectory(manifest): one revision's download
//   Models/.previous/<installDirectoryName>   rollbackDirectory(manifest): set aside on promotion
//   Models/.metadata                          metadataDirectory(): the store's own records
//   Models/.metadata/Manifests                resolvedManifestsDirectory(): manifests completed
//                                             from the hub
//   Models/<installDirectoryName>             the older flat layout, see migrateOwnedLegacyInstall
//
// A plain value, copied into every store component; nothing is cached and nothing but the
// migration touches the disk. Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vell {

struct ModelManifest;
enum class ModelStorageCategory;

namespace platform {
class FileLocations;
}

struct ModelStorePaths {
    // The folder the instance folder lies in (also when it came from $VELL_MODEL_ROOT).
    std::filesystem::path applicationSupport;
    // The application's own folder inside `applicationSupport`.
    std::string instanceDirectoryName;

    // The running application's paths: $VELL_MODEL_ROOT when it holds an absolute path
    // (normalised, need not exist), else the first application-support folder of `locations`.
    // Throws std::system_error(ENOENT) when there is neither.
    static ModelStorePaths live(std::string instanceDirectoryName,
                                const platform::FileLocations& locations);

    std::filesystem::path modelsRoot() const;
    std::filesystem::path categoryDirectory(ModelStorageCategory category) const;
    std::filesystem::path installedDirectory(const ModelManifest& manifest) const;
    std::filesystem::path stagingRoot() const;
    std::filesystem::path stagingDirectory(const ModelManifest& manifest) const;
    std::filesystem::path rollbackDirectory(const ModelManifest& manifest) const;
    std::filesystem::path metadataDirectory() const;
    std::filesystem::path resolvedManifestsDirectory() const;

    // Bytes free for unprivileged use on the store's volume (the models folder once it exists,
    // the root before); the largest 64-bit value when the volume cannot be asked. Never throws.
    std::int64_t availableBytes() const;

    // Moves an install of `manifest` from Models/<installDirectoryName> into its category folder,
    // creating that folder, when the old folder exists and the new one does not; otherwise
    // nothing. A name that would lead either place out of the models folder is refused with
    // std::system_error(EINVAL) before anything is touched. File-system errors are thrown
    // unchanged; a category folder made before a failed move stays.
    void migrateOwnedLegacyInstall(const ModelManifest& manifest) const;

    // The first field of the manifest that the store's folders are named by (modelID,
    // assetRevision, installDirectoryName) whose value is not one plain folder name directly
    // inside the folder it is joined to; none when all are. Purely lexical.
    std::optional<std::string> unsafeNameField(const ModelManifest& manifest) const;

    friend bool operator==(const ModelStorePaths&, const ModelStorePaths&) = default;
};

// True when `path`, normalised, lies strictly below `root` (normalised). Purely lexical.
bool isStrictlyInside(const std::filesystem::path& path, const std::filesystem::path& root);

} // namespace vell
