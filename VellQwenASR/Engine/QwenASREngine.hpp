#pragma once

// The Qwen3 speech recogniser behind the application's engine protocols. One engine serves one
// model size and its installed folder: it loads the model when asked (once, however many
// callers ask at the same time), opens sessions for recognition configurations, runs single
// recognition passes for those sessions and unloads the model on release. Every load, pass and
// unload holds the process-wide tensor-runtime lease with the speech priority.
//
// Preparation and release carry a generation: a release (or a newer preparation) makes every
// preparation started before it stale, and a stale preparation changes no state of the engine;
// a model it loaded after all is unloaded again instead of being kept.
//
// Threading: an actor. `descriptor()`, `repository()` and `modelDirectory()` never change and
// may be read from any thread; every other member runs on the engine's serial executor. The
// model itself loads on a background executor. Hold engines in a std::shared_ptr: sessions keep
// their engine alive.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellMLXRuntime/Coordinator/MLXRuntimeCoordinator.hpp"
#include "VellQwenASR/Catalog/QwenASRLanguage.hpp"
#include "VellQwenASR/Dictionary/PreparedQwenDictionaryContext.hpp"
#include "VellQwenASR/Engine/LoadedQwenModel.hpp"

#include <cstdint>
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

class QwenASREngine final : public ASREngine, public std::enable_shared_from_this<QwenASREngine> {
public:
    // ---- fixed values of recognition -------------------------------------------------------
    static constexpr std::int64_t sampleRate = 16000;
    static constexpr double chunkSeconds = 14;         // whole recordings: 224,000 samples
    static constexpr double chunkOverlapSeconds = 0.2; // carried into the next chunk
    static constexpr double chunkSearchSeconds = 3;    // searched for a quiet cut
    static constexpr std::int64_t seamOverlapWords = 24;
    static constexpr std::int64_t seamOverlapCharacters = 48;
    static constexpr double declaredRequestSeconds = 14; // for models without a tuning profile
    static constexpr std::int64_t maximumTokens = 448;
    static constexpr const char* adapterVersion = "VellQwenASR@3";
    static constexpr const char* meetingAdapterVersion = "VellQwenASR@3+meeting-window";
    static constexpr const char* defaultLanguage = "English";
    static constexpr std::int64_t screenTermLimit = 50;
    static constexpr std::int64_t applicationTermLimit = 50;

    // Loads the model of `repository` from `directory`, reporting (fraction, message) pairs. The
    // real one is `Qwen3ASRModel::load(repository, directory, progress)`.
    using Loader = std::function<std::unique_ptr<Qwen3ASRModel>(
        const std::string& repository, const std::filesystem::path& directory,
        const Qwen3ASRModel::ProgressHandler& progress)>;

    // What the engine runs on. Everything referenced must outlive the engine and its sessions.
    struct Environment {
        MLXRuntimeCoordinator& coordinator; // the tensor-runtime lease
        platform::AudioFiles& files;        // decodes recordings for sessions
        Loader loader;                      // loads the model
        Executor& background;               // runs loads, apart from the engine's executor
    };

    // One recognition pass: the text and whether the model ended it with its end-of-turn token
    // (false: it stopped at the token limit).
    struct PassResult {
        std::string text;
        bool complete = false;
    };

    // Stores the three values; reads and loads nothing. Readiness starts `notPrepared`. Uses the
    // process-wide lease, the system's audio files, the real loader and the shared pool.
    QwenASREngine(ASRModelDescriptor descriptor, std::filesystem::path modelDirectory,
                  std::string repository);
    QwenASREngine(ASRModelDescriptor descriptor, std::filesystem::path modelDirectory,
                  std::string repository, Environment environment);
    ~QwenASREngine() override;

    Executor& executor() override { return executor_; }
    const ASRModelDescriptor& descriptor() const override { return descriptor_; }
    const std::filesystem::path& modelDirectory() const { return modelDirectory_; }
    const std::string& repository() const { return repository_; }
    // The 1.7B model: the descriptor's id is exactly the large model's id.
    bool isLarge() const;

    Task<EngineReadiness> readiness() override;
    // Loads the model unless it is loaded; joins a load in flight. Throws VellError
    // (modelUnavailable) for a missing or unloadable model, CancellationError when a release
    // ended the load; a caller that joined a load gets that load's own error.
    Task<void> prepare(ModelPreparationProgressHandler progress) override;
    // `prepare`, then a session for the configuration's language and vocabulary. Throws
    // VellError (modelUnavailable) for a language the model does not know.
    Task<std::shared_ptr<ASRTranscriptionSession>>
    prepareSession(ASRSessionConfiguration configuration,
                   ModelPreparationProgressHandler progress) override;
    // Cancels a load in flight and unloads the model. Never fails.
    Task<void> releaseResources() override;

    // One recognition pass over mono 16 kHz samples, for the sessions. Throws VellError
    // (modelUnavailable, "The speech model is not loaded.") without a model, CancellationError,
    // and the recogniser's own errors for calls it refuses.
    Task<PassResult> transcribe(std::vector<float> samples, QwenASRLanguage language,
                                std::optional<std::string> context);

    // The vocabulary plan's reason for a prepared dictionary context and the requested count.
    static std::string dictionaryReason(const PreparedQwenDictionaryContext& prepared,
                                        std::int64_t requested);

    platform::AudioFiles& audioFiles() { return files_; }

private:
    using LoadHandle = TaskHandle<std::shared_ptr<LoadedQwenModel>>;
    struct Preparation {
        std::uint64_t generation;
        LoadHandle handle;
    };

    MLXRuntimeCoordinator::CachePolicy cachePolicy() const;
    LoadHandle startLoad(const ModelPreparationProgressHandler& progress);
    // Keeps the model of preparation `generation` when that preparation is still the current
    // one; false (and nothing changed) when it is stale.
    bool install(std::uint64_t generation, const std::shared_ptr<LoadedQwenModel>& model);
    Task<void> unloadUnderLease(std::shared_ptr<LoadedQwenModel> model);

    const ASRModelDescriptor descriptor_;
    const std::filesystem::path modelDirectory_;
    const std::string repository_;
    std::unique_ptr<platform::AudioFiles> ownedFiles_;
    MLXRuntimeCoordinator& coordinator_;
    platform::AudioFiles& files_;
    Loader loader_;
    Executor& background_;

    std::shared_ptr<LoadedQwenModel> loadedModel_;
    std::optional<Preparation> preparation_;
    EngineReadiness readinessState_ = EngineReadiness::notPrepared();
    // Raised by every preparation start and every release.
    std::uint64_t generation_ = 0;
    // On the blocking-work pool: a recognition pass holds its thread for the whole pass.
    SerialExecutor executor_;
};

} // namespace vell
