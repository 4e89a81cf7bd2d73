#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"

#include "VellCore/Models/ModelManifest.hpp"

namespace vell::ModelRepositoryAssetSource {

std::optional<URL> url(const ManifestFile& file, const ModelManifest& manifest,
                       const ModelHubSettings& hub) {
    std::string filePart;
    if (file.remotePath) {
        filePart = *file.remotePath;
    } else {
        const std::string subpath = manifest.repositorySubpath.value_or("");
        filePart = subpath.empty()     ? file.path
                   : file.path.empty() ? subpath
                                       : subpath + "/" + file.path;
    }
    const std::string path =
        "/" + manifest.repository + "/resolve/" + manifest.repositoryRevision + "/" + filePart;
    std::string text = hub.scheme + "://" + hub.host;
    if (hub.port) {
        text += ":" + std::to_string(*hub.port);
    }
    text += URL::percentEncode(path, URL::AllowedCharacters::path);
    return URL::parse(text);
}

} // namespace vell::ModelRepositoryAssetSource
