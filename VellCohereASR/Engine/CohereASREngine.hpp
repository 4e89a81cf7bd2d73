#pragma once

// The Cohere Transcribe model behind the recognition-engine protocol. One engine serves one
// installed model folder: it loads the model once in the background under the tensor-runtime
// lease (however many callers ask at once), prepares the optional dictionary assistance for
// each recognition configuration (caching the last dictionary built from saved terms only),
// hands out sessions, and on release forgets the model and empties the buffer cache.
//
// Every load carries a generation: a release or a newer load makes a load stale, and a stale
// load changes nothing. One caller's cancellation never cancels the load other callers share:
// the cancelled caller stops with the cancellation error, the load goes on and is kept.
//
// Threading: an actor. `descriptor()` never changes and may be read from any thread; every
// other member runs on the engine's serial executor. Loads run on a background executor. Hold
// engines in a std::shared_ptr.

#include "VellCohereASR/Catalog/CohereRuntimeAccess.hpp"
#include "VellCohereASR/Engine/CohereTranscribing.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Dictation/VocabularyApplication.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Protocols/ASREngine.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

namespace platform {
class AudioFiles;
}

class CohereASREngine final : public ASREngine,
                              public std::enable_shared_from_this<CohereASREngine> {
public:
    using CancellationTest = std::function<bool()>;
    // Loads the model from the folder; may poll the test and throw CancellationError.
    using Loader = std::function<std::shared_ptr<CohereTranscribing>(
        const std::filesystem::path& directory, const CancellationTest& isCancelled)>;
    using DictionaryPreparer = std::function<std::shared_ptr<const CoherePreparedDictionary>(
        const std::filesystem::path& directory, const std::vector<std::string>& terms,
        const std::vector<float>& weights, float alpha, const CancellationTest& isCancelled)>;

    static constexpr const char* defaultLanguage = "English";
    static constexpr std::int64_t screenTermLimit = 50;
    static constexpr std::int64_t applicationTermLimit = 50;

    struct DictionaryCacheKey {
        std::string revision;
        std::vector<std::string> terms;
        std::vector<float> weights;
        std::int64_t strength = 0;
        friend bool operator==(const DictionaryCacheKey&, const DictionaryCacheKey&) = default;
    };

    // What the engine runs on; everything referenced must outlive the engine and its sessions.
    struct Environment {
        CohereRuntimeAccess runtime;
        Loader loader;
        DictionaryPreparer dictionaryPreparer;
        platform::AudioFiles& files; // decodes recordings for sessions
        Executor& background;        // runs loads, apart from the engine's executor
    };

    // The production engine: the shared runtime lease, the real loader and dictionary builder,
    // the system's audio files. Reads and loads nothing yet.
    CohereASREngine(ASRModelDescriptor descriptor, std::filesystem::path modelDirectory);
    CohereASREngine(ASRModelDescriptor descriptor, std::filesystem::path modelDirectory,
                    Environment environment);
    ~CohereASREngine() override;

    // The real loader and dictionary builder.
    static std::shared_ptr<CohereTranscribing> loadModel(const std::filesystem::path& directory,
                                                         const CancellationTest& isCancelled);
    static std::shared_ptr<const CoherePreparedDictionary>
    makeDictionary(const std::filesystem::path& directory, const std::vector<std::string>& terms,
                   const std::vector<float>& weights, float alpha,
                   const CancellationTest& isCancelled);

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override;
    // Loads the model unless loaded; joins a load in flight. Throws the load's error
    // (CohereTranscribeError and file errors), CancellationError when this caller was cancelled
    // or a release made the load stale.
    Task<void> prepare(ModelPreparationProgressHandler progress) override;
    // Checks the language (VellError modelUnavailable, before any load), prepares the model and
    // the dictionary, and returns a session.
    Task<std::shared_ptr<ASRTranscriptionSession>>
    prepareSession(ASRSessionConfiguration configuration,
                   ModelPreparationProgressHandler progress) override;
    // Forgets the model, any load in flight and the dictionary cache; empties the buffer cache
    // under a lease. Sessions made earlier keep their model.
    Task<void> releaseResources() override;

private:
    struct DictionaryOutcome {
        std::shared_ptr<const CoherePreparedDictionary> dictionary;
        VocabularyPlan plan;
        VocabularyApplicationState state = VocabularyApplicationState::notRequested;
        std::optional<std::string> failure;
    };
    using LoadHandle = TaskHandle<std::shared_ptr<CohereTranscribing>>;

    DictionaryOutcome prepareDictionary(const ASRSessionConfiguration& configuration);

    const ASRModelDescriptor descriptor_;
    const std::filesystem::path modelDirectory_;
    std::unique_ptr<platform::AudioFiles> ownedFiles_;
    CohereRuntimeAccess runtime_;
    Loader loader_;
    DictionaryPreparer dictionaryPreparer_;
    platform::AudioFiles& files_;
    Executor& background_;

    std::shared_ptr<CohereTranscribing> loadedModel_;
    std::optional<LoadHandle> preparationTask_;
    UUID generation_;
    EngineReadiness readinessState_ = EngineReadiness::notPrepared();
    std::optional<std::pair<DictionaryCacheKey, std::shared_ptr<const CoherePreparedDictionary>>>
        dictionaryCache_;
    SerialExecutor executor_;
};

} // namespace vell
