#include "VellModelStore/Install/InstallMarker.hpp"

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Files/AtomicFile.hpp"

namespace vell {

namespace fs = std::filesystem;

InstallMarker::InstallMarker(std::string modelID, std::string assetRevision,
                             std::string repositoryRevision, std::int64_t fileCount,
                             std::int64_t totalByteSize, Date completedAt, bool adopted)
    : modelID(std::move(modelID)), assetRevision(std::move(assetRevision)),
      repositoryRevision(std::move(repositoryRevision)), fileCount(fileCount),
      totalByteSize(totalByteSize), completedAt(completedAt), adopted(adopted) {}

InstallMarker::InstallMarker(const ModelManifest& manifest, Date completedAt, bool adopted)
    : InstallMarker(manifest.modelID, manifest.assetRevision, manifest.repositoryRevision,
                    static_cast<std::int64_t>(manifest.files.size()), manifest.totalByteSize(),
                    completedAt, adopted) {}

bool InstallMarker::matches(const ModelManifest& manifest) const {
    return identifiesAssets(manifest) &&
           fileCount == static_cast<std::int64_t>(manifest.files.size()) &&
           totalByteSize == manifest.totalByteSize();
}

bool InstallMarker::identifiesAssets(const ModelManifest& manifest) const {
    return modelID == manifest.modelID && assetRevision == manifest.assetRevision &&
           repositoryRevision == manifest.repositoryRevision;
}

std::optional<InstallMarker> InstallMarker::read(const fs::path& folder) {
    const auto contents = AtomicFile::read(folder / fileName);
    if (!contents) {
        return std::nullopt;
    }
    try {
        return decodeJSON<InstallMarker>(*contents,
                                         JSONDecodingOptions{.dates = JSONDateDecoding::iso8601});
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void InstallMarker::write(const fs::path& folder) const {
    const std::string text =
        encodeJSON(*this, JSONEncodingOptions{.dates = JSONDateEncoding::iso8601});
    files::writeAtomically(folder / fileName, text);
}

void encode(JSONEncoder& e, const InstallMarker& v) {
    e.field("adopted", v.adopted);
    e.field("assetRevision", v.assetRevision);
    e.field("completedAt", v.completedAt);
    e.field("fileCount", v.fileCount);
    e.field("modelID", v.modelID);
    e.field("repositoryRevision", v.repositoryRevision);
    e.field("totalByteSize", v.totalByteSize);
}

void decode(const JSONDecoder& d, InstallMarker& v) {
    d.field("adopted", v.adopted);
    d.field("assetRevision", v.assetRevision);
    d.field("completedAt", v.completedAt);
    d.field("fileCount", v.fileCount);
    d.field("modelID", v.modelID);
    d.field("repositoryRevision", v.repositoryRevision);
    d.field("totalByteSize", v.totalByteSize);
}

} // namespace vell
