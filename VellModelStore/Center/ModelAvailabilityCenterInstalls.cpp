// Install sequences: a model and the coupled resources it needs, installed one member after
// another through the installer, every event forwarded to the registry, each promoted member
// refreshed and warmed, failures reported.

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include "VellModelStore/Registry/AvailabilityRegistry.hpp"
#include "VellModelStore/Resolution/ModelManifestResolver.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

#include <algorithm>

namespace vell {

bool ModelAvailabilityCenter::install(const std::string& modelID) {
    if (!manifests_.contains(modelID)) {
        return false;
    }
    std::vector<ModelManifest> order;
    try {
        order = ModelManifestCatalog::installationOrder(modelID, manifests_);
    } catch (const std::exception&) {
        log("model_coupling_invalid", "model=" + modelID + " class=relationship");
        return false;
    }
    const ModelAvailabilityMap current = availability.value();
    std::vector<ModelManifest> kept;
    for (auto& member : order) {
        if (!installTasks_.contains(member.modelID) && !isInstalledIn(current, member.modelID)) {
            kept.push_back(std::move(member));
        }
    }
    attachInstallSequence(std::move(kept), true);
    return true;
}

void ModelAvailabilityCenter::attachInstallSequence(std::vector<ModelManifest> members,
                                                    bool stopsAfterFailure) {
    std::erase_if(members, [this](const ModelManifest& member) {
        return installTasks_.contains(member.modelID);
    });
    if (members.empty()) {
        return;
    }
    const UUID generation = UUID::random();
    const TaskHandle<StreamPointer> start =
        spawn(main_, startSequence(pendingInstallStart_, pendingInstallCancellation_,
                                   prepareForInstall_, actors_.installer, members.front()));
    pendingInstallStart_ = start;
    pendingInstallStartGeneration_ = generation;
    const TaskHandle<void> sequence = spawn(
        main_, runSequence(shared_from_this(), start, generation, members, stopsAfterFailure));
    for (const auto& member : members) {
        installTasks_[member.modelID] = sequence;
        installTaskGenerations_[member.modelID] = generation;
    }
}

Task<ModelAvailabilityCenter::StreamPointer> ModelAvailabilityCenter::startSequence(
    std::optional<TaskHandle<StreamPointer>> previousStart,
    std::optional<TaskHandle<void>> pendingCancellation, AsyncHook prepareForInstall,
    std::shared_ptr<ModelInstaller> installer, ModelManifest first) {
    // The earlier tasks and the hook do not fail; a cancellation that ends one early is seen
    // by the checks below.
    if (previousStart) {
        try {
            (void)co_await previousStart->value();
        } catch (...) {
        }
    }
    if (pendingCancellation) {
        co_await pendingCancellation->value();
    }
    if (isCancelled()) {
        co_return nullptr;
    }
    if (prepareForInstall) {
        try {
            co_await prepareForInstall();
        } catch (...) {
        }
    }
    if (isCancelled()) {
        co_return nullptr;
    }
    co_return std::make_shared<AsyncStream<InstallEvent>>(installer->enqueue(std::move(first)));
}

Task<void> ModelAvailabilityCenter::runSequence(Self self, TaskHandle<StreamPointer> start,
                                                UUID generation, std::vector<ModelManifest> members,
                                                bool stopsAfterFailure) {
    StreamPointer firstStream;
    {
        const CancellationRegistration forward = onCancel([start] { start.cancel(); });
        try {
            firstStream = co_await start.value();
        } catch (...) {
            firstStream = nullptr;
        }
    }
    if (self->pendingInstallStartGeneration_ == generation) {
        self->pendingInstallStart_.reset();
        self->pendingInstallStartGeneration_.reset();
    }
    std::vector<std::string> ids;
    for (const auto& member : members)
        ids.push_back(member.modelID);

    if (firstStream && !isCancelled()) {
        for (std::size_t position = 0; position < members.size(); ++position) {
            if (isCancelled()) {
                break;
            }
            const ModelManifest& member = members[position];
            StreamPointer stream = position == 0 ? std::move(firstStream)
                                                 : std::make_shared<AsyncStream<InstallEvent>>(
                                                       self->actors_.installer->enqueue(member));
            const bool failed = co_await self->consumeMember(std::move(stream), member);
            if (!failed && !member.pinned) {
                // The install completed the manifest from the hub: inspections use that one now.
                if (auto completed = self->actors_.installer->resolver()->stored(member)) {
                    self->manifests_[member.modelID] = *completed;
                    std::vector<ModelManifest> one{std::move(*completed)};
                    co_await self->actors_.registry->registerManifests(std::move(one));
                }
            }
            if (!failed) {
                std::vector<std::string> only{member.modelID};
                (void)co_await self->actors_.registry->refreshFromDisk(std::move(only));
            }
            if (const auto stored = self->installTaskGenerations_.find(member.modelID);
                stored != self->installTaskGenerations_.end() && stored->second == generation) {
                self->installTasks_.erase(member.modelID);
                self->installTaskGenerations_.erase(stored);
            }
            if (failed && stopsAfterFailure) {
                break;
            }
        }
    }
    self->finishInstallSequence(ids, generation);
}

// Reads one member's events until its stream ends; true when the member failed.
Task<bool> ModelAvailabilityCenter::consumeMember(StreamPointer stream, ModelManifest member) {
    bool failed = false;
    while (auto event = co_await stream->next()) {
        const InstallEvent::Kind kind = event->kind;
        const std::optional<DiagnosticCause> attached = event->failureCause;
        auto wrapped = ModelAvailabilityEvent::install(std::move(*event));
        co_await actors_.registry->apply(std::move(wrapped));
        if (kind.kind() == InstallEvent::Kind::Case::failed) {
            std::optional<DiagnosticCause> cause = attached;
            if (!cause) {
                cause = AppFailureClassifier::cause(std::make_exception_ptr(*kind.error()));
            }
            if (cause && cause->isReportable()) {
                using Reason = DiagnosticCause::Reason;
                const bool verification = cause->reason() == Reason::checksumMismatch ||
                                          cause->reason() == Reason::sizeMismatch ||
                                          cause->reason() == Reason::incompleteInstall;
                report(verification ? DiagnosticFailure::Stage::verify
                                    : DiagnosticFailure::Stage::download,
                       *cause, member.modelID);
            }
            failed = true;
        } else if (kind.kind() == InstallEvent::Kind::Case::promoted) {
            failed = false;
            if (isWarmedHere(member)) {
                if (auto warming = scheduleWarm(member.modelID, WarmReason::userRequested)) {
                    co_await warming->value();
                }
            }
        }
    }
    co_return failed;
}

void ModelAvailabilityCenter::finishInstallSequence(const std::vector<std::string>& modelIDs,
                                                    const UUID& generation) {
    for (const auto& id : modelIDs) {
        if (const auto stored = installTaskGenerations_.find(id);
            stored != installTaskGenerations_.end() && stored->second == generation) {
            installTasks_.erase(id);
            installTaskGenerations_.erase(stored);
        }
    }
    callRunPendingJobs();
}

void ModelAvailabilityCenter::installMissingCoupledResources(const ModelAvailabilityMap& map) {
    std::vector<std::string> owners;
    for (const auto& [id, entry] : map.entries) {
        if (entry.state.isInstalled())
            owners.push_back(id);
    }
    std::sort(owners.begin(), owners.end());
    std::vector<ModelManifest> list;
    for (const auto& owner : owners) {
        std::set<std::string> resources;
        try {
            resources = ModelManifestCatalog::coupledResourceModelIDs(owner, manifests_);
        } catch (const std::exception&) {
            continue;
        }
        for (const auto& resource : resources) { // a set: ascending
            const auto found = manifests_.find(resource);
            const bool listed = std::any_of(list.begin(), list.end(), [&](const ModelManifest& m) {
                return m.modelID == resource;
            });
            if (isInstalledIn(map, resource) || installTasks_.contains(resource) ||
                found == manifests_.end() || listed) {
                continue;
            }
            list.push_back(found->second);
        }
    }
    attachInstallSequence(std::move(list), false);
}

} // namespace vell
