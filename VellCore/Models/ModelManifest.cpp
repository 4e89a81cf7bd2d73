#include "VellCore/Models/ModelManifest.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>

namespace vell {
namespace {
constexpr std::pair<ModelStorageCategory, std::string_view> categoryNames[] = {
    {ModelStorageCategory::asr, "ASR"},
    {ModelStorageCategory::diarization, "Diarization"},
    {ModelStorageCategory::vad, "VAD"},
    {ModelStorageCategory::language, "Language"},
};
constexpr std::pair<ModelArchitecture, std::string_view> architectureNames[] = {
    {ModelArchitecture::appleSilicon, "appleSilicon"},
    {ModelArchitecture::any, "any"},
};
constexpr std::pair<ComputeUnitsPolicy, std::string_view> computeUnitsNames[] = {
    {ComputeUnitsPolicy::cpuOnly, "cpuOnly"},
    {ComputeUnitsPolicy::cpuAndGPU, "cpuAndGPU"},
    {ComputeUnitsPolicy::cpuAndNeuralEngine, "cpuAndNeuralEngine"},
    {ComputeUnitsPolicy::all, "all"},
};
constexpr std::pair<ModelRuntimeKind, std::string_view> runtimeNames[] = {
    {ModelRuntimeKind::coreML, "coreML"},
    {ModelRuntimeKind::mlx, "mlx"},
};
constexpr std::pair<CoupledModelResourcePurpose, std::string_view> purposeNames[] = {
    {CoupledModelResourcePurpose::customVocabulary, "customVocabulary"},
    {CoupledModelResourcePurpose::wordAlignment, "wordAlignment"},
};
} // namespace

#define VELL_RAW_VALUE_CODING(Type, table)                                                         \
    std::string_view rawValue(Type value) {                                                        \
        return catalog_detail::rawValueIn(table, value);                                           \
    }                                                                                              \
    template <> std::optional<Type> fromRawValue<Type>(std::string_view text) {                    \
        return catalog_detail::valueIn(table, text);                                               \
    }                                                                                              \
    void encode(JSONEncoder& encoder, Type value) {                                                \
        encoder.rawValue(value, table);                                                            \
    }                                                                                              \
    void decode(const JSONDecoder& decoder, Type& value) {                                         \
        decoder.rawValue(value, table);                                                            \
    }

VELL_RAW_VALUE_CODING(ModelStorageCategory, categoryNames)
VELL_RAW_VALUE_CODING(ModelArchitecture, architectureNames)
VELL_RAW_VALUE_CODING(ComputeUnitsPolicy, computeUnitsNames)
VELL_RAW_VALUE_CODING(ModelRuntimeKind, runtimeNames)
VELL_RAW_VALUE_CODING(CoupledModelResourcePurpose, purposeNames)
#undef VELL_RAW_VALUE_CODING

namespace {
// Sizes come from files on disk and peers; a sum beyond 64 bits must not wrap into a small or
// negative requirement, so it stops at the largest value instead.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? INT64_MAX : INT64_MIN;
    }
    return sum;
}
} // namespace

std::int64_t ModelManifest::totalByteSize() const {
    std::int64_t total = 0;
    for (const auto& file : files) {
        total = saturatingAdd(total, file.byteSize);
    }
    return total;
}

ModelRuntimeKind ModelManifest::resolvedRuntimeKind() const {
    return runtimeKind.value_or(ModelRuntimeKind::coreML);
}

std::vector<CoupledModelResource> ModelManifest::resolvedCoupledResources() const {
    return coupledResources.value_or(std::vector<CoupledModelResource>{});
}

std::int64_t ModelManifest::requiredFreeBytes(bool replacingExistingInstall) const {
    const std::int64_t files = totalByteSize();
    const std::int64_t copies = replacingExistingInstall ? saturatingAdd(files, files) : files;
    return saturatingAdd(copies, specializationByteBudget);
}

bool isPlainPathComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool isContainedRelativePath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos) {
        return false;
    }
    const std::filesystem::path relative(path);
    if (relative.is_absolute()) {
        return false;
    }
    const std::filesystem::path normal = relative.lexically_normal();
    return !normal.empty() && normal != "." && *normal.begin() != "..";
}

namespace {

void requireNonNegative(const JSONDecoder& decoder, std::string_view key, std::int64_t value) {
    if (value < 0) {
        decoder.child(key).failCorrupted("The value cannot be negative.");
    }
}

void requirePlainName(const JSONDecoder& decoder, std::string_view key, const std::string& value) {
    if (!isPlainPathComponent(value)) {
        decoder.child(key).failCorrupted("\"" + value + "\" is not one plain folder name.");
    }
}

// An unpinned manifest's file: its path, and what else it already says.
void decodeUnpinned(const JSONDecoder& decoder, ManifestFile& file) {
    decoder.field("path", file.path);
    decoder.fieldOr("byteSize", file.byteSize, std::int64_t{0});
    decoder.field("sha256", file.sha256);
    decoder.field("remotePath", file.remotePath);
}

void validateFiles(const JSONDecoder& decoder, const std::vector<ManifestFile>& files) {
    const JSONDecoder list = decoder.child("files");
    std::set<std::string> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const ManifestFile& file = files[i];
        const JSONDecoder entry = list.element(i);
        if (!isContainedRelativePath(file.path)) {
            entry.child("path").failCorrupted(
                "\"" + file.path + "\" is not a relative path inside the model's folder.");
        }
        const std::string normal = std::filesystem::path(file.path).lexically_normal().string();
        if (!seen.insert(normal).second) {
            entry.child("path").failCorrupted("\"" + file.path + "\" is listed more than once.");
        }
        if (entry.contains("byteSize")) {
            requireNonNegative(entry, "byteSize", file.byteSize);
        }
    }
}

void validate(const JSONDecoder& decoder, const ModelManifest& m) {
    requirePlainName(decoder, "modelID", m.modelID);
    requirePlainName(decoder, "assetRevision", m.assetRevision);
    requirePlainName(decoder, "installDirectoryName", m.installDirectoryName);
    if (m.repository.empty()) {
        decoder.child("repository").failCorrupted("The repository is empty.");
    }
    if (m.repositoryRevision.empty()) {
        decoder.child("repositoryRevision").failCorrupted("The revision is empty.");
    }
    validateFiles(decoder, m.files);
    const JSONDecoder warmables = decoder.child("warmableModels");
    for (std::size_t i = 0; i < m.warmableModels.size(); ++i) {
        if (!isContainedRelativePath(m.warmableModels[i].path)) {
            warmables.element(i).child("path").failCorrupted(
                "\"" + m.warmableModels[i].path +
                "\" is not a relative path inside the model's folder.");
        }
    }
    if (m.minimumMacOSMajorVersion) {
        requireNonNegative(decoder, "minimumMacOSMajorVersion", *m.minimumMacOSMajorVersion);
    }
    requireNonNegative(decoder, "installedByteBudget", m.installedByteBudget);
    requireNonNegative(decoder, "specializationByteBudget", m.specializationByteBudget);
}

} // namespace

void encode(JSONEncoder& encoder, const ManifestFile& file) {
    encoder.field("path", file.path);
    encoder.field("byteSize", file.byteSize);
    encoder.field("sha256", file.sha256);
    encoder.field("remotePath", file.remotePath);
}

void decode(const JSONDecoder& decoder, ManifestFile& file) {
    decoder.field("path", file.path);
    decoder.field("byteSize", file.byteSize);
    decoder.field("sha256", file.sha256);
    decoder.field("remotePath", file.remotePath);
}

void encode(JSONEncoder& encoder, const CoupledModelResource& resource) {
    encoder.field("modelID", resource.modelID);
    encoder.field("purpose", resource.purpose);
}

void decode(const JSONDecoder& decoder, CoupledModelResource& resource) {
    decoder.field("modelID", resource.modelID);
    decoder.field("purpose", resource.purpose);
}

void encode(JSONEncoder& encoder, const WarmableModel& model) {
    encoder.field("path", model.path);
    encoder.field("computeUnits", model.computeUnits);
}

void decode(const JSONDecoder& decoder, WarmableModel& model) {
    decoder.field("path", model.path);
    decoder.field("computeUnits", model.computeUnits);
}

void encode(JSONEncoder& encoder, const ModelManifest& m) {
    encoder.field("modelID", m.modelID);
    encoder.field("assetRevision", m.assetRevision);
    encoder.field("repository", m.repository);
    encoder.field("repositoryRevision", m.repositoryRevision);
    encoder.field("installDirectoryName", m.installDirectoryName);
    encoder.field("storageCategory", m.storageCategory);
    encoder.field("repositorySubpath", m.repositorySubpath);
    encoder.field("files", m.files);
    encoder.field("minimumMacOSMajorVersion", m.minimumMacOSMajorVersion);
    encoder.field("requiredArchitecture", m.requiredArchitecture);
    encoder.field("computeUnitsPolicy", m.computeUnitsPolicy);
    encoder.field("runtimeKind", m.runtimeKind);
    encoder.field("coupledResources", m.coupledResources);
    encoder.field("warmableModels", m.warmableModels);
    encoder.field("installedByteBudget", m.installedByteBudget);
    encoder.field("specializationByteBudget", m.specializationByteBudget);
    if (!m.pinned) {
        encoder.field("pinned", false);
    }
}

void decode(const JSONDecoder& decoder, ModelManifest& m) {
    decoder.field("modelID", m.modelID);
    decoder.field("assetRevision", m.assetRevision);
    decoder.field("repository", m.repository);
    decoder.field("repositoryRevision", m.repositoryRevision);
    decoder.field("installDirectoryName", m.installDirectoryName);
    decoder.field("storageCategory", m.storageCategory);
    decoder.field("repositorySubpath", m.repositorySubpath);
    decoder.fieldOr("pinned", m.pinned, true);
    if (m.pinned) {
        decoder.field("files", m.files);
    } else {
        const JSONDecoder list = decoder.child("files");
        m.files.assign(list.count(), ManifestFile{});
        for (std::size_t i = 0; i < m.files.size(); ++i) {
            decodeUnpinned(list.element(i), m.files[i]);
        }
    }
    decoder.field("minimumMacOSMajorVersion", m.minimumMacOSMajorVersion);
    decoder.field("requiredArchitecture", m.requiredArchitecture);
    decoder.field("computeUnitsPolicy", m.computeUnitsPolicy);
    decoder.field("runtimeKind", m.runtimeKind);
    decoder.field("coupledResources", m.coupledResources);
    decoder.field("warmableModels", m.warmableModels);
    decoder.field("installedByteBudget", m.installedByteBudget);
    decoder.field("specializationByteBudget", m.specializationByteBudget);
    validate(decoder, m);
}

} // namespace vell

std::size_t std::hash<vell::ManifestFile>::operator()(const vell::ManifestFile& f) const noexcept {
    return vell::catalog_detail::hashAll(f.path, f.byteSize, f.sha256, f.remotePath);
}
std::size_t std::hash<vell::CoupledModelResource>::operator()(
    const vell::CoupledModelResource& r) const noexcept {
    return vell::catalog_detail::hashAll(r.modelID, r.purpose);
}
std::size_t
std::hash<vell::WarmableModel>::operator()(const vell::WarmableModel& m) const noexcept {
    return vell::catalog_detail::hashAll(m.path, m.computeUnits);
}
