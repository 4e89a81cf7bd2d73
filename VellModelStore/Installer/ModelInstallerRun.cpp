// ModelInstaller: one install run (download, verify, promote) and the adoption of unmarked
// folders.

#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/Installer/InstallProgressAccumulator.hpp"
#include "VellModelStore/Integrity/IntegrityVerifier.hpp"
#include "VellModelStore/Resolution/ModelManifestResolver.hpp"

#include <system_error>

namespace vell {

namespace fs = std::filesystem;

Task<void> ModelInstaller::performInstall(ModelManifest requested) {
    co_await resumeOn(executor_);
    if (auto failure = nameFailure(requested)) {
        throw *failure;
    }
    // From here on the install runs on the pinned manifest, completed from the hub if need be.
    ModelManifest manifest = co_await resolver_->resolve(std::move(requested));
    checkCancellation();
    if (auto failure = preconditionFailure(manifest)) {
        throw *failure;
    }
    const std::string id = correlationID(manifest).uuidString();
    const fs::path staging = paths_.stagingDirectory(manifest);
    fs::create_directories(staging);
    const std::int64_t reused = seedStagingFromMatchingInstall(manifest, staging);
    const auto totalBytes = manifest.totalByteSize();
    const auto totalFiles = static_cast<std::int64_t>(manifest.files.size());
    log("install_begin",
        "install=" + id + " model=" + manifest.modelID + " rev=" + manifest.assetRevision +
            " bytes=" + std::to_string(totalBytes) + " files=" + std::to_string(totalFiles) +
            " reused=" + std::to_string(reused));
    emit(manifest.modelID, manifest.assetRevision,
         InstallEvent::Kind::began(totalBytes, totalFiles));

    auto accumulator =
        std::make_shared<InstallProgressAccumulator>(totalBytes, totalFiles, clock_->now());
    for (const auto& file : manifest.files) {
        const auto staged = IntegrityVerifier::fileLocation(staging, file.path);
        if (!staged) {
            continue;
        }
        std::int64_t size = stagedByteCount(*staged);
        if (size < 1) {
            size = stagedByteCount(staged->string() + ".part");
        }
        if (size >= 1) {
            accumulator->add(size);
        }
    }

    co_await downloadFiles(manifest, staging, accumulator);
    checkCancellation();

    emit(manifest.modelID, manifest.assetRevision, InstallEvent::Kind::verifying());
    const double verificationStart = clock_->now();
    if (!manifest.files.empty()) {
        std::optional<ModelStoreError> damaged;
        try {
            co_await IntegrityVerifier::verifyAll(manifest, staging,
                                                  IntegrityVerifier::defaultConcurrency());
        } catch (const ModelStoreError& error) {
            if (error.kind() != ModelStoreError::Case::checksumMismatch &&
                error.kind() != ModelStoreError::Case::sizeMismatch) {
                throw;
            }
            damaged = error;
        }
        if (damaged) {
            // Only the damaged file is fetched again by the next run.
            if (const auto file = damaged->corruptFilePath()) {
                if (const auto location = IntegrityVerifier::fileLocation(staging, *file)) {
                    std::error_code ignored;
                    fs::remove(*location, ignored);
                }
                log("install_checksum_failed",
                    "install=" + id + " model=" + manifest.modelID + " file=" + *file +
                        " class=" + std::string(damaged->classification()));
            }
            throw *damaged;
        }
    }
    log("install_verified", "install=" + id + " model=" + manifest.modelID +
                                " ms=" + std::to_string(milliseconds(verificationStart)));
    checkCancellation();

    const double promotionStart = clock_->now();
    const fs::path live = promote(manifest, staging);
    log("install_promoted", "install=" + id + " model=" + manifest.modelID +
                                " ms=" + std::to_string(milliseconds(promotionStart)));
    emit(manifest.modelID, manifest.assetRevision, InstallEvent::Kind::promoted(live.string()));
}

fs::path ModelInstaller::promote(const ModelManifest& manifest, const fs::path& staging) {
    if (auto failure = nameFailure(manifest)) {
        throw *failure;
    }
    const fs::path live = paths_.installedDirectory(manifest);
    const fs::path previous = paths_.rollbackDirectory(manifest);
    fs::create_directories(live.parent_path());
    std::error_code probe;
    const bool replacing = fs::symlink_status(live, probe).type() != fs::file_type::not_found;
    if (replacing) {
        fs::remove_all(previous);
        fs::create_directories(previous.parent_path());
        fs::rename(live, previous);
    }
    try {
        fs::rename(staging, live);
    } catch (...) {
        const auto failure = std::current_exception();
        std::error_code ignored;
        if (replacing && fs::exists(previous, ignored)) {
            fs::rename(previous, live, ignored);
        }
        if (isDiskFull(failure)) {
            throw;
        }
        throw ModelStoreError(ModelStoreError::IncompleteInstall{{manifest.installDirectoryName}});
    }
    if (replacing) {
        std::error_code ignored;
        fs::remove_all(previous, ignored);
    }
    try {
        InstallMarker(manifest, Date(clock_->now()), false).write(live);
    } catch (const std::exception&) {
        // Without a marker the next inspection proves the files by digest instead.
    }
    return live;
}

void ModelInstaller::finishAdoption(const ModelManifest& manifest, const fs::path& live,
                                    bool provable) {
    if (provable) {
        adopt(manifest, live);
        emit(manifest.modelID, manifest.assetRevision, InstallEvent::Kind::promoted(live.string()));
        finishSubscribers(manifest.modelID);
        return;
    }
    log("install_adoption_rejected",
        "model=" + manifest.modelID + " rev=" + manifest.assetRevision + " reason=unverified");
    if (!isQueuedOrActive(manifest.modelID)) {
        pending_.push_back(manifest);
        persistQueue();
        emit(manifest.modelID, manifest.assetRevision, InstallEvent::Kind::queued());
    }
    startRunnerIfNeeded();
}

void ModelInstaller::adopt(const ModelManifest& manifest, const fs::path& live) {
    try {
        InstallMarker(manifest, Date(clock_->now()), true).write(live);
    } catch (const std::exception&) {
        // The folder stays usable; the next inspection proves it again.
    }
    log("install_adopted", "model=" + manifest.modelID + " rev=" + manifest.assetRevision +
                               " bytes=" + std::to_string(manifest.totalByteSize()));
}

} // namespace vell
