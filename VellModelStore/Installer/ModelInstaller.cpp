#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Network/ModelByteStreaming.hpp"
#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"
#include "VellModelStore/Resolution/ModelManifestResolver.hpp"

#include <algorithm>

namespace vell {

ModelInstaller::RetryPolicy::RetryPolicy(int maximumAttempts, double baseDelay, double maximumDelay)
    : maximumAttempts(std::max(maximumAttempts, 1)), baseDelay(baseDelay),
      maximumDelay(maximumDelay) {}

ModelInstaller::RetryPolicy ModelInstaller::RetryPolicy::none() {
    return {1, 0, 0};
}

ModelInstaller::RetryPolicy ModelInstaller::RetryPolicy::live() {
    return {5, 1.0, 60.0};
}

ModelInstaller::ModelInstaller(Configuration configuration)
    : paths_(std::move(configuration.paths)), streamer_(std::move(configuration.streamer)),
      clock_(std::move(configuration.clock)), retryPolicy_(configuration.retryPolicy),
      maximumParallelFiles_(std::max(configuration.maximumParallelFiles, 1)),
      availableBytes_(std::move(configuration.availableBytes)),
      urlBuilder_(std::move(configuration.urlBuilder)), log_(std::move(configuration.log)),
      host_(configuration.host ? std::move(*configuration.host) : HostEnvironment::current()),
      resolver_(configuration.resolver
                    ? std::move(configuration.resolver)
                    : std::make_shared<ModelManifestResolver>(streamer_, ModelHubSettings{},
                                                              paths_.resolvedManifestsDirectory())),
      queueStore_(paths_.metadataDirectory()) {}

ModelInstaller::~ModelInstaller() = default;

std::int64_t ModelInstaller::availableBytes() const {
    return availableBytes_ ? availableBytes_() : paths_.availableBytes();
}

std::optional<URL> ModelInstaller::url(const ManifestFile& file,
                                       const ModelManifest& manifest) const {
    if (urlBuilder_) {
        return urlBuilder_(file, manifest);
    }
    return ModelRepositoryAssetSource::url(file, manifest);
}

void ModelInstaller::log(std::string_view kind, const std::string& detail) const {
    if (log_) {
        log_(kind, detail);
    }
}

} // namespace vell
