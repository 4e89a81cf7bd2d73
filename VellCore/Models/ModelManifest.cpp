#include "VellCore/Models/ModelManifest.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

#include <cstdint>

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

#define VELL_RAW_VALUE_CODING(Type, table)                                                     \
    std::string_view rawValue(Type value) { return catalog_detail::rawValueIn(table, value); } \
    template <> std::optional<Type> fromRawValue<Type>(std::string_view text) {                \
        return catalog_detail::valueIn(table, text);                                           \
    }                                                                                          \
    void encode(JSONEncoder& encoder, Type value) { encoder.rawValue(value, table); }          \
    void decode(const JSONDecoder& decoder, Type& value) { decoder.rawValue(value, table); }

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
}

void decode(const JSONDecoder& decoder, ModelManifest& m) {
    decoder.field("modelID", m.modelID);
    decoder.field("assetRevision", m.assetRevision);
    decoder.field("repository", m.repository);
    decoder.field("repositoryRevision", m.repositoryRevision);
    decoder.field("installDirectoryName", m.installDirectoryName);
    decoder.field("storageCategory", m.storageCategory);
    decoder.field("repositorySubpath", m.repositorySubpath);
    decoder.field("files", m.files);
    decoder.field("minimumMacOSMajorVersion", m.minimumMacOSMajorVersion);
    decoder.field("requiredArchitecture", m.requiredArchitecture);
    decoder.field("computeUnitsPolicy", m.computeUnitsPolicy);
    decoder.field("runtimeKind", m.runtimeKind);
    decoder.field("coupledResources", m.coupledResources);
    decoder.field("warmableModels", m.warmableModels);
    decoder.field("installedByteBudget", m.installedByteBudget);
    decoder.field("specializationByteBudget", m.specializationByteBudget);
}

} // namespace vell

std::size_t std::hash<vell::ManifestFile>::operator()(const vell::ManifestFile& f) const noexcept {
    return vell::catalog_detail::hashAll(f.path, f.byteSize, f.sha256, f.remotePath);
}
std::size_t std::hash<vell::CoupledModelResource>::operator()(
    const vell::CoupledModelResource& r) const noexcept {
    return vell::catalog_detail::hashAll(r.modelID, r.purpose);
}
std::size_t std::hash<vell::WarmableModel>::operator()(const vell::WarmableModel& m) const noexcept {
    return vell::catalog_detail::hashAll(m.path, m.computeUnits);
}
