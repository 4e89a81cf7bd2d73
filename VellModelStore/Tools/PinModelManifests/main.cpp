// vell-pin-model-manifests: completes the shipped model manifests from the model hub and writes
// them back pinned (commit, sizes, SHA-256 digests). For maintainers on a machine that reaches
// the hub; scripts/pin-model-manifests builds and runs it on the source tree's manifests.
//
//   vell-pin-model-manifests [--hub https://huggingface.co] FOLDER

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellModelStore/Network/CurlByteStreamer.hpp"
#include "VellModelStore/Resolution/ModelManifestResolver.hpp"
#include "VellModelStore/Resolution/ShippedManifestPinning.hpp"

#include <cstdio>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: vell-pin-model-manifests [--hub URL] FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string hubText = "https://huggingface.co";
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--hub" && i + 1 < argc) {
            hubText = argv[++i];
        } else if (argument.starts_with("-") || !folder.empty()) {
            return usage();
        } else {
            folder = argument;
        }
    }
    if (folder.empty()) {
        return usage();
    }
    const auto hubURL = vell::URL::parse(hubText);
    if (!hubURL || !hubURL->host() || (hubURL->scheme() != "https" && hubURL->scheme() != "http")) {
        std::fprintf(stderr, "not a hub address: %s\n", hubText.c_str());
        return 2;
    }
    vell::ModelHubSettings hub{hubURL->scheme(), *hubURL->host(), hubURL->port()};
    vell::CurlByteStreamer::Settings settings;
    // Plain http only when the maintainer names such a hub (a local mirror or a test hub).
    settings.allowedProtocols = hub.scheme == "http" ? "http,https" : "https";
    auto streamer = std::make_shared<vell::CurlByteStreamer>(settings);
    const vell::ModelManifestResolver resolver(streamer, hub, {});

    const auto outcomes =
        vell::blockingWait(vell::ShippedManifestPinning::pinFolder(folder, resolver));
    int failures = 0;
    for (const auto& outcome : outcomes) {
        if (outcome.failure) {
            ++failures;
            std::printf("FAILED  %s: %s\n", outcome.fileName.c_str(), outcome.failure->c_str());
        } else if (outcome.pinned) {
            std::printf("pinned  %s: %zu files, %lld bytes at %s\n", outcome.fileName.c_str(),
                        outcome.pinned->files.size(),
                        static_cast<long long>(outcome.pinned->totalByteSize()),
                        outcome.pinned->repositoryRevision.c_str());
        } else {
            std::printf("kept    %s (already pinned)\n", outcome.fileName.c_str());
        }
    }
    return failures == 0 ? 0 : 1;
}
