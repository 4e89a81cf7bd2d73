#pragma once

// The install description of one downloadable model: where its files come from (hub repository
// and revision), every file with its size and digest, the folder it goes into, the platform it
// needs, the bundles the warm-up loads, the models installed with it and its disk budgets.
// Shipped as one JSON file per model and kept in the install queue in the same form.

#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// The category folder of a model; the raw value is the folder name.
enum class ModelStorageCategory { asr, diarization, vad, language };
inline constexpr std::array<ModelStorageCategory, 4> allModelStorageCategories = {
    ModelStorageCategory::asr, ModelStorageCategory::diarization, ModelStorageCategory::vad,
    ModelStorageCategory::language};

enum class ModelArchitecture { appleSilicon, any };
// The compute units a model is loaded with.
enum class ComputeUnitsPolicy { cpuOnly, cpuAndGPU, cpuAndNeuralEngine, all };
enum class ModelRuntimeKind { coreML, mlx };
enum class CoupledModelResourcePurpose { customVocabulary, wordAlignment };

// "ASR", "Diarization", "VAD", "Language"; the others are their case names.
std::string_view rawValue(ModelStorageCategory value);
std::string_view rawValue(ModelArchitecture value);
std::string_view rawValue(ComputeUnitsPolicy value);
std::string_view rawValue(ModelRuntimeKind value);
std::string_view rawValue(CoupledModelResourcePurpose value);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<ModelStorageCategory> fromRawValue<ModelStorageCategory>(std::string_view text);
template <> std::optional<ModelArchitecture> fromRawValue<ModelArchitecture>(std::string_view text);
template <>
std::optional<ComputeUnitsPolicy> fromRawValue<ComputeUnitsPolicy>(std::string_view text);
template <> std::optional<ModelRuntimeKind> fromRawValue<ModelRuntimeKind>(std::string_view text);
template <>
std::optional<CoupledModelResourcePurpose>
fromRawValue<CoupledModelResourcePurpose>(std::string_view text);

// Raw values, matched exactly; an unknown text is dataCorrupted.
void encode(JSONEncoder& encoder, ModelStorageCategory value);
void decode(const JSONDecoder& decoder, ModelStorageCategory& value);
void encode(JSONEncoder& encoder, ModelArchitecture value);
void decode(const JSONDecoder& decoder, ModelArchitecture& value);
void encode(JSONEncoder& encoder, ComputeUnitsPolicy value);
void decode(const JSONDecoder& decoder, ComputeUnitsPolicy& value);
void encode(JSONEncoder& encoder, ModelRuntimeKind value);
void decode(const JSONDecoder& decoder, ModelRuntimeKind& value);
void encode(JSONEncoder& encoder, CoupledModelResourcePurpose value);
void decode(const JSONDecoder& decoder, CoupledModelResourcePurpose& value);

struct ManifestFile {
    // Relative to the model's install folder (and to its staging folder).
    std::string path;
    // Exact size in bytes.
    std::int64_t byteSize = 0;
    // 64 hexadecimal digits; compared without regard to letter case.
    std::optional<std::string> sha256;
    // The path inside the hub repository, when it differs from the default one.
    std::optional<std::string> remotePath;

    friend bool operator==(const ManifestFile&, const ManifestFile&) = default;
};

// A model that must be installed together with the manifest's own model.
struct CoupledModelResource {
    std::string modelID;
    CoupledModelResourcePurpose purpose = CoupledModelResourcePurpose::customVocabulary;

    friend bool operator==(const CoupledModelResource&, const CoupledModelResource&) = default;
};

// A compiled bundle inside the install folder that the warm-up loads once.
struct WarmableModel {
    std::string path;
    ComputeUnitsPolicy computeUnits = ComputeUnitsPolicy::all;

    friend bool operator==(const WarmableModel&, const WarmableModel&) = default;
};

// Equatable over all seventeen fields; not hashable.
//
// A manifest may ship unpinned (`pinned` false): it names the repository, a branch or tag as
// `repositoryRevision`, and only the paths of its files (an empty list meaning every file of
// the repository), because sizes, digests and the commit can only be read from the hub. The
// model store completes such a manifest from the hub once, before the first download, and from
// then on uses the completed, pinned copy.
struct ModelManifest {
    std::string modelID;
    // This application's revision of the asset; a new value makes installs and warm records
    // stale.
    std::string assetRevision;
    // "owner/name" on the hub.
    std::string repository;
    // The hub commit to download from; a branch or tag while the manifest is unpinned.
    std::string repositoryRevision;
    // The model's folder inside its category folder.
    std::string installDirectoryName;
    ModelStorageCategory storageCategory = ModelStorageCategory::asr;
    // Folder inside the repository that holds the files.
    std::optional<std::string> repositorySubpath;
    std::vector<ManifestFile> files;
    std::optional<std::int64_t> minimumMacOSMajorVersion;
    ModelArchitecture requiredArchitecture = ModelArchitecture::any;
    ComputeUnitsPolicy computeUnitsPolicy = ComputeUnitsPolicy::all;
    // Absent means the platform's neural runtime (`coreML`).
    std::optional<ModelRuntimeKind> runtimeKind;
    // Absent means none.
    std::optional<std::vector<CoupledModelResource>> coupledResources;
    std::vector<WarmableModel> warmableModels;
    // Kept and compared; nothing reads it.
    std::int64_t installedByteBudget = 0;
    // Free space needed beyond the files; added to every disk-space requirement.
    std::int64_t specializationByteBudget = 0;
    // False while the commit, the sizes and the digests are still to be read from the hub.
    bool pinned = true;

    // Sum of the files' sizes; 0 for none.
    std::int64_t totalByteSize() const;
    ModelRuntimeKind resolvedRuntimeKind() const;
    std::vector<CoupledModelResource> resolvedCoupledResources() const;
    // Twice the files when an existing install is replaced (old and new copies side by side),
    // once otherwise, plus the specialisation budget.
    std::int64_t requiredFreeBytes(bool replacingExistingInstall) const;

    friend bool operator==(const ModelManifest&, const ModelManifest&) = default;
};

// Keys are the field names; absent optionals are left out and missing or null reads as absent;
// every other key is required, except "pinned", written only when false and true when missing.
// An unpinned manifest's files need only their "path". Decoding refuses a manifest that could
// not be installed safely, with the coding path of the offending field: a model identifier,
// asset revision or install folder name that is not one plain folder name, a file path that
// is empty, absolute or leads out of the model's folder, a file listed twice, or a negative size
// or budget.
void encode(JSONEncoder& encoder, const ManifestFile& file);
void decode(const JSONDecoder& decoder, ManifestFile& file);
void encode(JSONEncoder& encoder, const CoupledModelResource& resource);
void decode(const JSONDecoder& decoder, CoupledModelResource& resource);
void encode(JSONEncoder& encoder, const WarmableModel& model);
void decode(const JSONDecoder& decoder, WarmableModel& model);
void encode(JSONEncoder& encoder, const ModelManifest& manifest);
void decode(const JSONDecoder& decoder, ModelManifest& manifest);

} // namespace vell

namespace vell {
// True when `name` is one plain path component: not empty, not "." or "..", without "/" and
// without NUL, so that a folder joined with it names an item directly inside that folder.
bool isPlainPathComponent(std::string_view name);
// True when `path` is relative, not empty, and stays inside the folder it is joined to.
bool isContainedRelativePath(std::string_view path);
} // namespace vell

template <> struct std::hash<vell::ManifestFile> {
    std::size_t operator()(const vell::ManifestFile& file) const noexcept;
};
template <> struct std::hash<vell::CoupledModelResource> {
    std::size_t operator()(const vell::CoupledModelResource& resource) const noexcept;
};
template <> struct std::hash<vell::WarmableModel> {
    std::size_t operator()(const vell::WarmableModel& model) const noexcept;
};
