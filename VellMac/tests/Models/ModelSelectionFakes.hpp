#pragma once

// Fakes for the model-selection members: a scripted model store and engines whose loads wait
// for the test, all on the manual main executor.

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/VADModelDescriptor.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"
#include "VellCore/Protocols/DiarizationEngine.hpp"
#include "VellCore/Protocols/StreamingVoiceActivityEngine.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"

#include <map>
#include <string>
#include <vector>

namespace vell::testing {

using Log = std::vector<std::string>;

class FakeModelStore final : public ModelStoreAccess {
public:
    explicit FakeModelStore(Log& log) : log(log) {}

    ModelAvailabilityMap availability() const override { return map; }
    std::optional<ModelManifest> manifest(const std::string& id) const override {
        const auto found = manifests.find(id);
        if (found == manifests.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    std::optional<std::filesystem::path> installFolder(const std::string& id) const override {
        if (!manifests.contains(id)) {
            return std::nullopt;
        }
        return std::filesystem::path("/models") / id;
    }
    bool install(const std::string& id) override {
        log.push_back("install " + id);
        return manifests.contains(id) && installAccepted;
    }
    bool repairAfterLoadFailure(const std::string& id) override {
        log.push_back("repair " + id);
        return manifests.contains(id) && repairAccepted;
    }
    void cancelInstall(const std::string& id) override { log.push_back("cancel " + id); }
    void setAutomaticInstallDesired(bool desired, const std::string& id) override {
        log.push_back("desire " + id + (desired ? " on" : " off"));
    }
    void setPrimaryModel(const std::string& id) override { log.push_back("primary " + id); }
    bool beginRemoval(const std::string& id) override {
        log.push_back("beginRemoval " + id);
        return manifests.contains(id);
    }
    Task<ModelRemovalOutcome> removeDownloadedModel(std::string id) override {
        log.push_back("remove " + id);
        if (removalLeavesFiles == 0) {
            map.set(id, {id, ModelAssetState::absent(), std::nullopt, std::nullopt});
        }
        co_return ModelRemovalOutcome{removedBytes, removalLeavesFiles};
    }

    void setState(const std::string& id, ModelAssetState state) {
        map.set(id, {id, std::move(state), std::nullopt, std::nullopt});
    }
    void addManifest(const std::string& id, std::optional<ModelRuntimeKind> runtime) {
        ModelManifest manifest;
        manifest.modelID = id;
        manifest.installDirectoryName = id;
        manifest.runtimeKind = runtime;
        manifests[id] = manifest;
    }

    Log& log;
    ModelAvailabilityMap map;
    std::map<std::string, ModelManifest> manifests;
    bool installAccepted = true;
    bool repairAccepted = true;
    std::int64_t removedBytes = 0;
    std::int64_t removalLeavesFiles = 0;
};

struct LoadFailed : Error {
    LoadFailed() : Error("The model could not be loaded.") {}
};

// A load that waits for `finishLoad`; the progress handler is kept for the test to call.
template <class Base> class GatedEngine : public Base {
public:
    GatedEngine(ManualExecutor& main, Log& log, std::string name)
        : main_(main), log_(log), name_(std::move(name)) {}
    Executor& executor() override { return main_; }
    Task<EngineReadiness> readiness() override {
        log_.push_back(name_ + ".readiness");
        const OneShot<void> gate = readinessGate;
        if (holdReadiness) {
            co_await gate.value();
        }
        co_return current;
    }
    Task<void> prepare(ModelPreparationProgressHandler progress) override {
        log_.push_back(name_ + ".prepare");
        this->progress = std::move(progress);
        load = OneShot<void>();
        everyLoad.push_back(load);
        const OneShot<void> gate = load;
        co_await gate.value();
        current = EngineReadiness::ready();
    }
    // Overrides the engines' release; the voice-activity engine has none.
    Task<void> releaseResources() {
        log_.push_back(name_ + ".release");
        current = EngineReadiness::notPrepared();
        co_return;
    }
    void finishLoad() { load.resolve(); }
    void failLoad() { load.fail(std::make_exception_ptr(LoadFailed())); }

    ModelPreparationProgressHandler progress;
    EngineReadiness current;
    bool holdReadiness = false;
    OneShot<void> readinessGate;
    OneShot<void> load;
    // Also the loads a later prepare replaced, for a test's teardown to finish.
    std::vector<OneShot<void>> everyLoad;

protected:
    ManualExecutor& main_;
    Log& log_;
    std::string name_;
};

class FakeASREngine final : public GatedEngine<ASREngine> {
public:
    FakeASREngine(ManualExecutor& main, Log& log, const std::string& id)
        : GatedEngine(main, log, "asr " + id) {
        descriptor_.id = id;
    }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    Task<std::shared_ptr<ASRTranscriptionSession>>
    prepareSession(ASRSessionConfiguration, ModelPreparationProgressHandler) override {
        throw LoadFailed();
    }

private:
    ASRModelDescriptor descriptor_;
};

class FakeDiarizationEngine final : public GatedEngine<DiarizationEngine> {
public:
    FakeDiarizationEngine(ManualExecutor& main, Log& log, const std::string& id)
        : GatedEngine(main, log, "diarization " + id) {
        descriptor_.id = id;
    }
    const DiarizationModelDescriptor& descriptor() const override { return descriptor_; }
    Task<std::vector<SpeakerTurn>> diarize(DiarizationRequest,
                                           ModelPreparationProgressHandler) override {
        co_return std::vector<SpeakerTurn>{};
    }

private:
    DiarizationModelDescriptor descriptor_;
};

class FakeVADEngine final : public GatedEngine<StreamingVoiceActivityEngine> {
public:
    FakeVADEngine(ManualExecutor& main, Log& log) : GatedEngine(main, log, "vad") {}
    const VADModelDescriptor& descriptor() const override { return descriptor_; }
    Task<std::shared_ptr<StreamingVoiceActivitySession>> makeSession() override {
        co_return nullptr;
    }

private:
    VADModelDescriptor descriptor_;
};

} // namespace vell::testing
