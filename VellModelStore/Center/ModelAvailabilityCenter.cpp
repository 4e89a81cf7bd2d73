// Construction, start-up and the observers that publish the actors' state.

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include "VellModelStore/Jobs/TranscriptionJobStore.hpp"
#include "VellModelStore/Network/CurlByteStreamer.hpp"
#include "VellModelStore/Registry/AvailabilityRegistry.hpp"
#include "VellModelStore/Resolution/ModelManifestResolver.hpp"
#include "VellModelStore/Warmer/ModelWarmer.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/SystemModelStoreClock.hpp"

namespace vell {

ModelAvailabilityCenter::ModelAvailabilityCenter(MainExecutor& main, ModelStorePaths paths,
                                                 Actors actors, Environment environment,
                                                 std::optional<ManifestsByID> manifestOverride,
                                                 ManifestLoader manifestLoader)
    : main_(main), paths_(std::move(paths)), actors_(std::move(actors)),
      environment_(std::move(environment)) {
    if (manifestOverride) {
        manifestLoader_ = [override = std::move(*manifestOverride)] { return override; };
    } else if (manifestLoader) {
        manifestLoader_ = std::move(manifestLoader);
    } else {
        manifestLoader_ = [] { return ModelManifestCatalog::bundledByModelID(); };
    }
}

ModelAvailabilityCenter::~ModelAvailabilityCenter() = default;

std::shared_ptr<ModelAvailabilityCenter>
ModelAvailabilityCenter::makeLive(MainExecutor& main, ModelStorePaths paths,
                                  std::shared_ptr<ModelWarming> engineWarmer,
                                  DescriptorLookup descriptor) {
    const Log log = [](std::string_view kind, std::string_view detail) {
        DiagnosticsCenter::shared().record(std::string(kind), std::string(detail));
    };
    auto clock = std::make_shared<SystemModelStoreClock>();

    ModelInstaller::Configuration configuration;
    configuration.paths = paths;
    configuration.streamer = std::make_shared<CurlByteStreamer>();
    configuration.clock = clock;
    configuration.retryPolicy = ModelInstaller::RetryPolicy::live();
    configuration.maximumParallelFiles = 4;
    configuration.log = log;

    Actors actors;
    actors.installer = std::make_shared<ModelInstaller>(std::move(configuration));
    actors.registry = std::make_shared<AvailabilityRegistry>(paths, clock);
    actors.warmer = std::make_shared<ModelWarmer>(std::move(engineWarmer), paths, clock, log);
    actors.jobs =
        std::make_shared<TranscriptionJobStore>(paths.metadataDirectory() / "Jobs", clock, log);

    Environment environment;
    environment.log = log;
    environment.descriptor = std::move(descriptor);
    environment.hostMacOSMajorVersion = HostEnvironment::current().macOSMajorVersion;
    return std::make_shared<ModelAvailabilityCenter>(main, std::move(paths), std::move(actors),
                                                     std::move(environment));
}

void ModelAvailabilityCenter::log(std::string_view kind, const std::string& detail) const {
    if (environment_.log) {
        environment_.log(kind, detail);
    }
}

bool ModelAvailabilityCenter::isInstalledIn(const ModelAvailabilityMap& map,
                                            const std::string& modelID) const {
    return map.state(modelID).isInstalled();
}

bool ModelAvailabilityCenter::isWarmedHere(const ModelManifest& manifest) const {
    return !manifest.runtimeKind || *manifest.runtimeKind == ModelRuntimeKind::coreML;
}

void ModelAvailabilityCenter::callRunPendingJobs() const {
    if (runPendingJobs_) {
        runPendingJobs_();
    }
}

void ModelAvailabilityCenter::report(DiagnosticFailure::Stage stage, const DiagnosticCause& cause,
                                     const std::string& modelID) const {
    if (reportDiagnosticFailure_) {
        const DiagnosticFailure failure(DiagnosticFailure::Feature::models, stage, cause, modelID,
                                        DiagnosticFailure::Outcome::failed,
                                        DiagnosticFailure::Track::none);
        reportDiagnosticFailure_(failure);
    }
}

ModelAvailabilityCenter::Bookkeeping ModelAvailabilityCenter::bookkeeping() const {
    auto keys = [](const auto& map) {
        std::set<std::string> result;
        for (const auto& [key, value] : map)
            result.insert(key);
        return result;
    };
    Bookkeeping b;
    b.installTasks = keys(installTasks_);
    b.installTaskGenerations = keys(installTaskGenerations_);
    b.warmDecisionTasks = keys(warmDecisionTasks_);
    b.warmDecisionTaskGenerations = keys(warmDecisionTaskGenerations_);
    b.warmTasks = keys(warmTasks_);
    b.warmTaskGenerations = keys(warmTaskGenerations_);
    b.repairTasks = keys(repairTasks_);
    b.requiredInstallDecisionTasks = keys(requiredInstallDecisionTasks_);
    b.automaticInstallReconciliationTasks = keys(automaticInstallReconciliationTasks_);
    b.removingModelIDs = removingModelIDs_;
    b.pendingInstallStart = pendingInstallStart_.has_value();
    b.pendingInstallCancellation = pendingInstallCancellation_.has_value();
    b.initialScan = initialScan_.has_value();
    b.observers = observers_.size();
    return b;
}

// ---- start ---------------------------------------------------------------------------------

void ModelAvailabilityCenter::start(bool launchedByLoginItem) {
    if (didStart_) {
        return;
    }
    didStart_ = true;
    try {
        manifests_ = manifestLoader_();
        // Manifests completed from the hub by an earlier install stand for their shipped form.
        if (actors_.installer && actors_.installer->resolver()) {
            manifests_ = actors_.installer->resolver()->overlay(std::move(manifests_));
        }
    } catch (const std::exception& error) {
        manifestFailure.set(std::string(error.what()));
        log("model_manifests_unavailable", "class=manifestLoad");
        return;
    }
    launchedByLoginItem_ = launchedByLoginItem;

    std::vector<ModelManifest> list;
    for (const auto& [id, manifest] : manifests_)
        list.push_back(manifest);

    const TaskHandle<void> cleanUp =
        spawn(sharedThreadPool(), launchCleanUp(actors_.installer, list, paths_, environment_.log));
    initialScan_ =
        spawn(main_, initialScanTask(cleanUp, actors_.registry, list, paths_.metadataDirectory()));

    observers_.push_back(spawn(main_, coupledResourcesAfterScan(shared_from_this())));
    observeRegistry();
    observeWarmer();
    observeJobs();

    std::set<std::string> undesired;
    for (const auto& [id, desired] : automaticInstallDesires_) {
        if (!desired)
            undesired.insert(id);
    }
    observers_.push_back(
        spawn(main_, restoreQueue(shared_from_this(), cleanUp, std::move(undesired))));
    observers_.push_back(spawn(main_, recoverJobs(shared_from_this())));
}

Task<void> ModelAvailabilityCenter::launchCleanUp(std::shared_ptr<ModelInstaller> installer,
                                                  std::vector<ModelManifest> manifests,
                                                  ModelStorePaths paths, Log log) {
    auto record = [&log](std::string_view kind, const std::string& detail) {
        if (log)
            log(kind, detail);
    };
    co_await resumeOn(installer->executor());
    const ModelRemovalResult removal = installer->removeRetiredTextModelArtifacts();
    co_await resumeOn(sharedThreadPool());
    if (removal.failedItemCount != 0) {
        record("retired_model_cleanup_failed",
               "model=" + std::string(ModelInstaller::retiredTextModelID) +
                   " failedItems=" + std::to_string(removal.failedItemCount));
    }
    for (const auto& manifest : manifests) {
        try {
            paths.migrateOwnedLegacyInstall(manifest);
        } catch (const std::exception&) {
            record("model_layout_migration_failed",
                   "model=" + manifest.modelID + " class=filesystem");
        }
    }
    co_return;
}

Task<void> ModelAvailabilityCenter::initialScanTask(TaskHandle<void> cleanUp,
                                                    std::shared_ptr<AvailabilityRegistry> registry,
                                                    std::vector<ModelManifest> manifests,
                                                    std::filesystem::path metadata) {
    co_await cleanUp.value();
    co_await registry->registerManifests(std::move(manifests));
    (void)co_await registry->refreshFromDisk(std::nullopt);
    const WarmKeyStore store(metadata);
    auto records = store.load();
    co_await registry->applyWarmed(std::move(records));
}

Task<void> ModelAvailabilityCenter::coupledResourcesAfterScan(Self self) {
    if (self->initialScan_) {
        const TaskHandle<void> scan = *self->initialScan_;
        co_await scan.value();
    }
    const ModelAvailabilityMap snapshot = co_await self->actors_.registry->snapshot();
    self->installMissingCoupledResources(snapshot);
}

Task<void> ModelAvailabilityCenter::restoreQueue(Self self, TaskHandle<void> cleanUp,
                                                 std::set<std::string> undesired) {
    co_await cleanUp.value();
    const auto restored = co_await self->actors_.installer->restorePersistedQueue(
        self->manifests_, std::move(undesired));
    for (const auto& manifest : restored) {
        const auto wish = self->automaticInstallDesires_.find(manifest.modelID);
        if (wish == self->automaticInstallDesires_.end() || wish->second) {
            self->install(manifest.modelID);
        }
    }
    std::vector<std::string> wished;
    for (const auto& [id, desired] : self->automaticInstallDesires_)
        wished.push_back(id);
    for (const auto& id : wished)
        self->reconcileAutomaticInstall(id);
}

Task<void> ModelAvailabilityCenter::recoverJobs(Self self) {
    const auto recovered = co_await self->actors_.jobs->recoverAtLaunch();
    const auto count = static_cast<std::int64_t>(recovered.size());
    self->deferredJobCount.set(count);
    if (count > 0) {
        self->callRunPendingJobs();
    }
}

// ---- shutdown ------------------------------------------------------------------------------

std::vector<TaskHandle<void>> ModelAvailabilityCenter::takeAllTasks() {
    std::vector<TaskHandle<void>> tasks;
    const auto takeEach = [&tasks](auto& byModel) {
        for (const auto& [id, task] : byModel) {
            tasks.push_back(task);
        }
        byModel.clear();
    };
    takeEach(installTasks_);
    installTaskGenerations_.clear();
    takeEach(requiredInstallDecisionTasks_);
    takeEach(automaticInstallReconciliationTasks_);
    takeEach(repairTasks_);
    repairTaskGenerations_.clear();
    takeEach(warmDecisionTasks_);
    warmDecisionTaskGenerations_.clear();
    takeEach(warmTasks_);
    warmTaskGenerations_.clear();
    if (pendingInstallCancellation_) {
        tasks.push_back(*pendingInstallCancellation_);
        pendingInstallCancellation_.reset();
        pendingInstallCancellationGeneration_.reset();
    }
    if (initialScan_) {
        tasks.push_back(*initialScan_);
        initialScan_.reset();
    }
    for (auto* list : {&observers_, &loadFailureTasks_}) {
        tasks.insert(tasks.end(), list->begin(), list->end());
        list->clear();
    }
    return tasks;
}

Task<void> ModelAvailabilityCenter::shutdown() {
    const Self self = shared_from_this();
    co_await resumeOn(main_);
    for (;;) {
        std::vector<TaskHandle<void>> tasks = takeAllTasks();
        std::optional<TaskHandle<StreamPointer>> start = std::exchange(pendingInstallStart_, {});
        pendingInstallStartGeneration_.reset();
        if (tasks.empty() && !start) {
            co_return;
        }
        for (const auto& task : tasks) {
            task.cancel();
        }
        if (start) {
            start->cancel();
            try {
                (void)co_await start->value();
            } catch (...) { // ended by the cancellation or failed: either way it has ended
            }
        }
        for (const auto& task : tasks) {
            try {
                co_await task.value();
            } catch (...) {
            }
        }
    }
}

// ---- observers -----------------------------------------------------------------------------

void ModelAvailabilityCenter::observeRegistry() {
    observers_.push_back(spawn(main_, registryLoop(weak_from_this(), actors_.registry)));
}

void ModelAvailabilityCenter::observeWarmer() {
    observers_.push_back(spawn(main_, warmerLoop(actors_.warmer, actors_.registry)));
}

void ModelAvailabilityCenter::observeJobs() {
    observers_.push_back(spawn(main_, jobLoop(weak_from_this(), actors_.jobs)));
}

Task<void> ModelAvailabilityCenter::registryLoop(Weak weak,
                                                 std::shared_ptr<AvailabilityRegistry> registry) {
    auto stream = co_await registry->updates();
    registry.reset();
    while (auto map = co_await stream.next()) {
        const Self self = weak.lock();
        if (!self) {
            co_return;
        }
        self->availability.set(*map);
        self->ambient.set(summarize(*map, self->manifests_, self->primaryModelID_,
                                    self->environment_.descriptor));
    }
}

Task<void> ModelAvailabilityCenter::warmerLoop(std::shared_ptr<ModelWarmer> warmer,
                                               std::shared_ptr<AvailabilityRegistry> registry) {
    auto stream = co_await warmer->events();
    warmer.reset();
    while (auto event = co_await stream.next()) {
        auto wrapped = ModelAvailabilityEvent::warm(std::move(*event));
        co_await registry->apply(std::move(wrapped));
    }
}

Task<void> ModelAvailabilityCenter::jobLoop(Weak weak,
                                            std::shared_ptr<TranscriptionJobStore> jobs) {
    auto stream = co_await jobs->events();
    while (auto event = co_await stream.next()) {
        const auto pending = co_await jobs->pendingJobs();
        const Self self = weak.lock();
        if (!self) {
            co_return;
        }
        self->deferredJobCount.set(static_cast<std::int64_t>(pending.size()));
        if (event->kind.kindCase() == JobEvent::Kind::Case::enqueued) {
            self->callRunPendingJobs();
        }
    }
}

} // namespace vell
