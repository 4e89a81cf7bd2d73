#pragma once

// Restyles finished dictation with the local Z1-eroz model: the transcript is cut into chunks
// that fit the model's prompt, each chunk is rewritten greedily under the control line of its
// style, and every output (each chunk's and the joined one) must pass the checks of
// CleanupText.hpp or the whole request fails. There is no fall-back here: the caller decides
// what the user gets after a failure.
//
// Threading: an actor. Requests and preparations hold the language-model residency for their
// whole run, and the tensor runtime's lease around each load, chunk and unload; tensor work runs
// on the blocking-work pool.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellMLXLanguage/Residency/LanguageModelResidency.hpp"

#include <filesystem>
#include <memory>
#include <string_view>

namespace vell {

class LanguageModelContainer;
class MLXRuntimeCoordinator;

class S1CleanupEngine final : public DictationCleanupEngine,
                              public ManagedLanguageModelResidency,
                              public std::enable_shared_from_this<S1CleanupEngine> {
public:
    static constexpr std::string_view pinnedRevision = "5cbd7aec3401144f88a331d385c40b65fd2548eb";
    static constexpr std::string_view version = "s1-cleanup-v1";

    // Touches no file. The residency and the runtime coordinator must outlive the engine.
    static std::shared_ptr<S1CleanupEngine> make(std::filesystem::path modelDirectory,
                                                 LanguageModelResidency& residency,
                                                 MLXRuntimeCoordinator& runtime);
    static std::shared_ptr<S1CleanupEngine> make(std::filesystem::path modelDirectory);

    Executor& executor() override { return executor_; }
    std::string modelID() const override;
    std::string modelRevision() const override { return std::string(pinnedRevision); }
    std::string adapterVersion() const override { return std::string(version); }
    Task<EngineReadiness> readiness() override;
    Task<void> prepare(ModelPreparationProgressHandler progress) override;
    Task<std::string> clean(DictationCleanupRequest request,
                            ModelPreparationProgressHandler progress) override;
    // Asks the residency to evict this engine; it unloads only when this model is resident.
    Task<void> releaseResources() override;

private:
    S1CleanupEngine(std::filesystem::path modelDirectory, LanguageModelResidency& residency,
                    MLXRuntimeCoordinator& runtime);

    LanguageModelResidency::Unload unloadAction();
    Task<void> prepareResident(ModelPreparationProgressHandler progress);
    Task<std::string> cleanResident(DictationCleanupRequest request,
                                    ModelPreparationProgressHandler progress);
    Task<std::string> generate(std::string chunk, std::int64_t promptTokens,
                               DictationCleanupRequest request,
                               std::shared_ptr<LanguageModelContainer> container);
    Task<void> unload();
    void report(const ModelPreparationProgressHandler& progress, EngineReadiness readiness);

    const std::filesystem::path modelDirectory_;
    const UUID residencyOwner_ = UUID::random();
    LanguageModelResidency& residency_;
    MLXRuntimeCoordinator& runtime_;
    std::shared_ptr<LanguageModelContainer> container_;
    EngineReadiness readiness_ = EngineReadiness::notPrepared();
    SerialExecutor executor_;
};

// The clean-up engine of a model identifier: only "vell.z1-eroz-mlx-4bit" has one.
struct MLXCleanupModelCatalog {
    static std::shared_ptr<DictationCleanupEngine>
    makeEngine(std::string_view modelID, const std::filesystem::path& modelDirectory);
};

} // namespace vell
