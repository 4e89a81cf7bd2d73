// ModelInstaller: the queue, the runner, the event streams and the restore at start.

#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellModelStore/Install/InstalledAssetInspector.hpp"
#include "VellModelStore/Resolution/ModelManifestResolver.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vell {

namespace fs = std::filesystem;

AsyncStream<InstallEvent> ModelInstaller::enqueue(ModelManifest manifest) {
    auto made = AsyncStream<InstallEvent>::make();
    std::weak_ptr<ModelInstaller> weak = weak_from_this();
    executor_.schedule([weak, continuation = made.second, manifest = std::move(manifest)] {
        if (auto self = weak.lock()) {
            self->attach(continuation, manifest);
        } else {
            continuation.finish();
        }
    });
    return std::move(made.first);
}

Task<AsyncStream<InstallEvent>> ModelInstaller::install(ModelManifest manifest) {
    co_return enqueue(std::move(manifest));
}

bool ModelInstaller::isQueuedOrActive(const std::string& modelID) const {
    return activeModelID_ == modelID ||
           std::any_of(pending_.begin(), pending_.end(),
                       [&](const ModelManifest& m) { return m.modelID == modelID; });
}

void ModelInstaller::attach(const Continuation& continuation, const ModelManifest& requested) {
    // Once completed, an unpinned manifest is the completed one everywhere.
    const std::optional<ModelManifest> kept =
        requested.pinned ? std::nullopt : resolver_->stored(requested);
    const ModelManifest& manifest = kept ? *kept : requested;
    const std::string& id = manifest.modelID;
    std::optional<ModelStoreError> failure = nameFailure(manifest);
    if (!failure) {
        failure = platformFailure(manifest);
    }
    if (failure) {
        continuation.yield(InstallEvent{id, manifest.assetRevision, UUID::random(),
                                        InstallEvent::Kind::failed(*failure), std::nullopt});
        continuation.finish();
        return;
    }
    subscribers_[id].push_back(continuation);
    if (isQueuedOrActive(id)) {
        replay(continuation, manifest);
        return;
    }
    if (auto failure = preconditionFailure(manifest)) {
        emit(id, manifest.assetRevision, InstallEvent::Kind::failed(*failure));
        finishSubscribers(id);
        return;
    }
    const fs::path live = paths_.installedDirectory(manifest);
    const auto verdict = InstalledAssetInspector::inspect(manifest, live);
    using Case = InstalledAssetInspector::Verdict::Case;
    switch (verdict.kind) {
    case Case::installed:
        emit(id, manifest.assetRevision, InstallEvent::Kind::promoted(live.string()));
        finishSubscribers(id);
        return;
    case Case::installedWithoutMarker:
        spawn(executor_, adoption(weak_from_this(), manifest, live));
        return;
    case Case::supersededRevision:
        log("install_supersedes", "model=" + id + " installed=" + verdict.markerRevision +
                                      " wanted=" + manifest.assetRevision);
        break;
    case Case::absent:
    case Case::partial:
        break;
    }
    pending_.push_back(manifest);
    persistQueue();
    emit(id, manifest.assetRevision, InstallEvent::Kind::queued());
    startRunnerIfNeeded();
}

void ModelInstaller::replay(const Continuation& continuation, const ModelManifest& manifest) {
    if (auto latest = latestEvents_.find(manifest.modelID); latest != latestEvents_.end()) {
        continuation.yield(latest->second);
        return;
    }
    continuation.yield(InstallEvent{manifest.modelID, manifest.assetRevision,
                                    correlationID(manifest), InstallEvent::Kind::queued(),
                                    std::nullopt});
}

Task<void> ModelInstaller::adoption(std::weak_ptr<ModelInstaller> weak, ModelManifest manifest,
                                    fs::path live) {
    const bool provable = co_await InstalledAssetInspector::canAdopt(manifest, live);
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    co_await resumeOn(self->executor_);
    self->finishAdoption(manifest, live, provable);
}

void ModelInstaller::emit(const std::string& modelID, const std::string& revision,
                          InstallEvent::Kind kind, std::optional<DiagnosticCause> failureCause) {
    const auto stored = correlationIDs_.find(modelID);
    const UUID correlation = stored != correlationIDs_.end() ? stored->second : UUID::random();
    InstallEvent event{modelID, revision, correlation, std::move(kind), std::move(failureCause)};
    latestEvents_[modelID] = event;
    if (auto found = subscribers_.find(modelID); found != subscribers_.end()) {
        for (const auto& subscriber : found->second) {
            subscriber.yield(event);
        }
    }
}

void ModelInstaller::emitFromTask(const std::string& modelID, const std::string& revision,
                                  InstallEvent::Kind kind) {
    std::weak_ptr<ModelInstaller> weak = weak_from_this();
    executor_.schedule([weak, modelID, revision, kind = std::move(kind)]() mutable {
        if (auto self = weak.lock()) {
            self->emit(modelID, revision, std::move(kind));
        }
    });
}

void ModelInstaller::finishSubscribers(const std::string& modelID) {
    if (auto found = subscribers_.find(modelID); found != subscribers_.end()) {
        for (const auto& subscriber : found->second) {
            subscriber.finish();
        }
        subscribers_.erase(found);
    }
    latestEvents_.erase(modelID);
    correlationIDs_.erase(modelID);
}

UUID ModelInstaller::correlationID(const ModelManifest& manifest) {
    auto [entry, inserted] = correlationIDs_.try_emplace(manifest.modelID, UUID());
    if (inserted) {
        entry->second = UUID::random();
    }
    return entry->second;
}

std::int64_t ModelInstaller::milliseconds(double since) const {
    const double span = std::trunc((clock_->now() - since) * 1000.0);
    if (!std::isfinite(span) || std::fabs(span) >= 9.2e18) {
        return 0;
    }
    return static_cast<std::int64_t>(span);
}

void ModelInstaller::persistQueue() {
    std::vector<ModelManifest> list;
    if (resumableActiveManifest_) {
        list.push_back(*resumableActiveManifest_);
    }
    for (const auto& manifest : pending_) {
        if (!resumableActiveManifest_ || manifest.modelID != resumableActiveManifest_->modelID) {
            list.push_back(manifest);
        }
    }
    queueStore_.save(list);
}

void ModelInstaller::startRunnerIfNeeded() {
    if (runnerActive_) {
        return;
    }
    runnerActive_ = true;
    spawn(executor_, runner(weak_from_this()));
}

Task<void> ModelInstaller::runner(std::weak_ptr<ModelInstaller> weak) {
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    co_await resumeOn(self->executor_);
    while (!self->pending_.empty()) {
        ModelManifest manifest = self->pending_.front();
        self->pending_.erase(self->pending_.begin());
        self->activeModelID_ = manifest.modelID;
        self->resumableActiveManifest_ = manifest;
        co_await self->run(std::move(manifest));
    }
    self->runnerActive_ = false;
    self->activeModelID_.reset();
    self->resumableActiveManifest_.reset();
}

Task<void> ModelInstaller::installTask(std::weak_ptr<ModelInstaller> weak, ModelManifest manifest) {
    auto self = weak.lock();
    if (!self) {
        co_return;
    }
    co_await self->performInstall(std::move(manifest));
}

Task<void> ModelInstaller::run(ModelManifest manifest) {
    const TaskHandle<void> work = spawn(executor_, installTask(weak_from_this(), manifest));
    activeWork_ = work;
    std::exception_ptr failure;
    try {
        co_await work.value();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        reportFailure(manifest, failure);
    }
    activeWork_.reset();
    activeModelID_.reset();
    resumableActiveManifest_.reset();
    finishSubscribers(manifest.modelID);
    persistQueue();
}

void ModelInstaller::reportFailure(const ModelManifest& manifest,
                                   const std::exception_ptr& failure) {
    const std::string& id = manifest.modelID;
    const std::string& revision = manifest.assetRevision;
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        emit(id, revision, InstallEvent::Kind::cancelled());
    } catch (const ModelStoreError& error) {
        if (error.kind() == ModelStoreError::Case::cancelled) {
            emit(id, revision, InstallEvent::Kind::cancelled());
            return;
        }
        log("install_failed", "install=" + correlationID(manifest).uuidString() + " model=" + id +
                                  " class=" + std::string(error.classification()));
        emit(id, revision, InstallEvent::Kind::failed(error));
    } catch (...) {
        const auto classified = classifyFailure(failure);
        if (isDiskFull(failure)) {
            const bool storage =
                classified && classified->reason() == DiagnosticCause::Reason::storageFull;
            emit(id, revision, InstallEvent::Kind::failed(ModelStoreError::DiskFull{}),
                 storage ? *classified
                         : DiagnosticCause(DiagnosticCause::Reason::storageFull,
                                           DiagnosticCause::Domain::none, std::nullopt));
            return;
        }
        const auto fallback = classified.value_or(DiagnosticCause(
            DiagnosticCause::Reason::expectedOutcome, DiagnosticCause::Domain::none, std::nullopt));
        // A transfer failure is the network's; anything else failed on this machine and must
        // not read as "Waiting for the network."
        std::optional<PlatformErrorView> view;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            view = platformErrorView(error);
        } catch (...) {
        }
        if (view && view->domain == PlatformError::curlDomain) {
            emit(id, revision,
                 InstallEvent::Kind::failed(ModelStoreError::Transport{view->code, true}),
                 fallback);
        } else {
            emit(id, revision,
                 InstallEvent::Kind::failed(
                     ModelStoreError::IncompleteInstall{{manifest.installDirectoryName}}),
                 fallback);
        }
    }
}

Task<bool> ModelInstaller::withdraw(std::string modelID) {
    std::erase_if(pending_, [&](const ModelManifest& m) { return m.modelID == modelID; });
    if (resumableActiveManifest_ && resumableActiveManifest_->modelID == modelID) {
        resumableActiveManifest_.reset();
    }
    persistQueue();
    if (activeModelID_ != modelID || !activeWork_)
        co_return false;
    const TaskHandle<void> work = *activeWork_;
    work.cancel();
    try {
        co_await work.value();
    } catch (...) {
    }
    co_return true;
}

Task<void> ModelInstaller::cancel(std::string modelID) {
    co_await resumeOn(executor_);
    const bool stopped = co_await withdraw(modelID);
    if (stopped)
        co_return;
    emit(modelID, "", InstallEvent::Kind::cancelled());
    finishSubscribers(modelID);
}

Task<ModelAssetState> ModelInstaller::installedState(ModelManifest manifest) {
    co_await resumeOn(executor_);
    if (isQueuedOrActive(manifest.modelID)) {
        co_return ModelAssetState::downloading(
            DownloadProgress{0, manifest.totalByteSize(), std::nullopt, 0, 0});
    }
    if (!manifest.pinned) {
        auto kept = resolver_->stored(manifest);
        if (!kept) {
            co_return ModelAssetState::absent();
        }
        manifest = std::move(*kept);
    }
    co_return InstalledAssetInspector::assetState(manifest, paths_.installedDirectory(manifest));
}

Task<std::vector<ModelManifest>>
ModelInstaller::restorePersistedQueue(ManifestsByID currentManifests,
                                      std::set<std::string> excludingModelIDs) {
    co_await resumeOn(executor_);
    const auto persisted = queueStore_.load();
    std::vector<ModelManifest> refreshed;
    for (const auto& manifest : persisted) {
        if (auto current = currentManifests.find(manifest.modelID);
            current != currentManifests.end()) {
            refreshed.push_back(current->second);
        }
    }
    std::vector<ModelManifest> restored;
    for (const auto& manifest : refreshed) {
        if (!excludingModelIDs.contains(manifest.modelID)) {
            restored.push_back(manifest);
        }
    }
    discardObsoleteStaging(persisted, currentManifests);
    discardAbandonedStaging(refreshed);
    for (const auto& manifest : restored) {
        if (!isQueuedOrActive(manifest.modelID)) {
            pending_.push_back(manifest);
        }
    }
    persistQueue();
    if (!pending_.empty()) {
        startRunnerIfNeeded();
    }
    co_return restored;
}

} // namespace vell
