#pragma once

// Where a manifest's file lives on the model hub: "/<repository>/resolve/<revision>/<file>".
// Stateless; any thread.

#include "VellCore/Foundation/URL.hpp"

#include <optional>
#include <string>

namespace vell {

struct ManifestFile;
struct ModelManifest;

// The hub a store downloads from. Production uses https; tests point it at a server on
// 127.0.0.1 with plain http (the streamer's protocol list must then allow it).
struct ModelHubSettings {
    // URL scheme of every file request.
    std::string scheme = "https";
    // Host name of the hub.
    std::string host = "huggingface.co";
    // A port other than the scheme's default.
    std::optional<int> port;

    friend bool operator==(const ModelHubSettings&, const ModelHubSettings&) = default;
};

namespace ModelRepositoryAssetSource {

// The file part is the file's `remotePath` when it has one, else the manifest's
// `repositorySubpath` (when present and not empty) and the file's `path` joined by "/".
// Characters a URL path cannot hold are percent-encoded. None when no URL can be formed.
std::optional<URL> url(const ManifestFile& file, const ModelManifest& manifest,
                       const ModelHubSettings& hub = {});

} // namespace ModelRepositoryAssetSource
} // namespace vell
