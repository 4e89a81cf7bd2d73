#include "VellModelStore/tests/Center/CenterFixture.hpp"

#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/Network/CurlByteStreamer.hpp"
#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

#include <chrono>
#include <thread>

namespace vell::center_test {

namespace fs = std::filesystem;

Task<void> FakeEngineWarmer::warm(URL, ModelManifest manifest) {
    std::shared_ptr<OneShot<void>> gate;
    std::exception_ptr failure;
    {
        std::lock_guard lock(mutex_);
        warmed_.push_back(manifest.modelID);
        gate = gate_;
        if (const auto found = failures_.find(manifest.modelID); found != failures_.end()) {
            failure = found->second;
        }
    }
    if (gate) {
        co_await gate->value();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::vector<std::string> FakeEngineWarmer::warmed() {
    std::lock_guard lock(mutex_);
    return warmed_;
}

void FakeEngineWarmer::failFor(const std::string& modelID, std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    failures_[modelID] = std::move(failure);
}

void FakeEngineWarmer::holdWarmUps() {
    std::lock_guard lock(mutex_);
    gate_ = std::make_shared<OneShot<void>>();
}

void FakeEngineWarmer::release() {
    std::shared_ptr<OneShot<void>> gate;
    {
        std::lock_guard lock(mutex_);
        gate = std::exchange(gate_, nullptr);
    }
    if (gate)
        gate->resolve();
}

std::optional<DiagnosticCause> runtimeErrorCause(const std::exception& error) {
    const auto* typed = dynamic_cast<const RuntimeError*>(&error);
    if (!typed) {
        return std::nullopt;
    }
    return DiagnosticCause::plain(typed->errorCase() == RuntimeError::Case::busy
                                      ? DiagnosticCause::Reason::expectedOutcome
                                      : DiagnosticCause::Reason::modelWeightsInvalid);
}

CenterFixture::CenterFixture() {
    AppFailureClassifier::registerModuleClassifier(&runtimeErrorCause);
}

CenterFixture::~CenterFixture() {
    engine->release();
    shutDownCenter();
    settle();
}

void CenterFixture::shutDownCenter() {
    if (center) {
        run(center->shutdown());
    }
}

std::string fileContents(const std::string& id) {
    return "weights of " + id;
}

ModelManifest CenterFixture::model(const std::string& id, std::vector<std::string> resources,
                                   std::optional<ModelRuntimeKind> runtime) {
    const std::string file = id + ".bin";
    hub.put(file, fileContents(id));
    ModelManifest manifest = modelstore_test::manifestWith(id, {{file, fileContents(id)}});
    manifest.requiredArchitecture = ModelArchitecture::any;
    manifest.runtimeKind = runtime;
    if (!resources.empty()) {
        std::vector<CoupledModelResource> coupled;
        for (auto& resource : resources) {
            coupled.push_back(CoupledModelResource{std::move(resource),
                                                   CoupledModelResourcePurpose::customVocabulary});
        }
        manifest.coupledResources = std::move(coupled);
    }
    return manifest;
}

fs::path CenterFixture::liveFolder(const ModelManifest& manifest) const {
    return paths.installedDirectory(manifest);
}

void CenterFixture::installOnDisk(const ModelManifest& manifest) {
    const fs::path folder = liveFolder(manifest);
    modelstore_test::writeFile(folder / manifest.files.front().path,
                               fileContents(manifest.modelID));
    InstallMarker(manifest, Date(700'000'000), false).write(folder);
}

std::shared_ptr<ModelAvailabilityCenter>
CenterFixture::makeCenter(const std::vector<ModelManifest>& manifests) {
    shutDownCenter();
    auto log = [sink = log_](std::string_view kind, std::string_view detail) {
        std::lock_guard lock(sink->mutex);
        sink->lines.push_back({std::string(kind), std::string(detail)});
    };
    CurlByteStreamer::Settings settings;
    settings.allowedProtocols = "http,https";
    settings.idleTimeoutSeconds = 2;
    ModelInstaller::Configuration configuration;
    configuration.paths = paths;
    configuration.streamer = std::make_shared<CurlByteStreamer>(settings);
    configuration.clock = clock;
    configuration.retryPolicy = ModelInstaller::RetryPolicy::none();
    configuration.maximumParallelFiles = 2;
    configuration.availableBytes = [] { return std::int64_t{1} << 40; };
    const auto hubSettings = hub.settings();
    configuration.urlBuilder = [hubSettings](const ManifestFile& file, const ModelManifest& m) {
        return ModelRepositoryAssetSource::url(file, m, hubSettings);
    };
    configuration.log = log;
    // The fixture's models are mostly compiled bundles: a machine that can load them.
    HostEnvironment host;
    host.loadsCompiledModelBundles = true;
    configuration.host = host;
    const auto build = [] { return std::string("build-1"); };

    actors.installer = std::make_shared<ModelInstaller>(std::move(configuration));
    actors.registry = std::make_shared<AvailabilityRegistry>(paths, clock, build);
    actors.warmer = std::make_shared<ModelWarmer>(engine, paths, clock, log, build);
    actors.jobs =
        std::make_shared<TranscriptionJobStore>(paths.metadataDirectory() / "Jobs", clock, log);

    ModelAvailabilityCenter::ManifestsByID byID;
    for (const auto& manifest : manifests)
        byID[manifest.modelID] = manifest;
    ModelAvailabilityCenter::Environment environment;
    environment.log = log;
    center = std::make_shared<ModelAvailabilityCenter>(main, paths, actors, environment, byID);
    center->setRunPendingJobs([this] { ++runPendingJobsCalls; });
    center->setReportDiagnosticFailure(
        [this](const DiagnosticFailure& failure) { reports.push_back(failure); });
    return center;
}

std::shared_ptr<ModelAvailabilityCenter>
CenterFixture::startedCenter(const std::vector<ModelManifest>& manifests,
                             bool launchedByLoginItem) {
    makeCenter(manifests);
    center->start(launchedByLoginItem);
    // The first scan publishes an entry for every model.
    EXPECT_TRUE(
        pumpUntil([&] { return center->availability.value().entries.size() >= manifests.size(); }));
    settle();
    return center;
}

bool CenterFixture::pumpUntil(const std::function<bool()>& done) {
    // Generous: only a failing test waits it out, and a loaded machine can be slow to sync files.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (main.runUntilIdle() == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}

void CenterFixture::settle() {
    auto lastActivity = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - lastActivity < std::chrono::milliseconds(100)) {
        if (main.runUntilIdle() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            lastActivity = std::chrono::steady_clock::now();
        }
    }
}

void CenterFixture::freshStore() {
    settle();
    folder = std::make_unique<modelstore_test::TemporaryFolder>();
    paths = ModelStorePaths{folder->path(), "Vell One"};
    reports.clear();
    runPendingJobsCalls = 0;
    std::lock_guard lock(log_->mutex);
    log_->lines.clear();
}

ModelAssetState::Case CenterFixture::stateOf(const std::string& id) const {
    return center->availability.value().state(id).kind();
}

void CenterFixture::apply(ModelAvailabilityEvent event) {
    auto applying = [](std::shared_ptr<AvailabilityRegistry> registry,
                       ModelAvailabilityEvent e) -> Task<void> {
        co_await registry->apply(std::move(e));
    };
    run(applying(actors.registry, std::move(event)));
    settle();
}

std::vector<Logged> CenterFixture::logged(std::string_view kind) {
    std::lock_guard lock(log_->mutex);
    std::vector<Logged> result;
    for (const auto& line : log_->lines) {
        if (line.kind == kind)
            result.push_back(line);
    }
    return result;
}

std::vector<std::string> CenterFixture::loggedKinds() {
    std::lock_guard lock(log_->mutex);
    std::vector<std::string> result;
    for (const auto& line : log_->lines)
        result.push_back(line.kind);
    return result;
}

} // namespace vell::center_test
