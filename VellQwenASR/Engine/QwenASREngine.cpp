#include "VellQwenASR/Engine/QwenASREngine.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"
#include "VellQwenASR/Dictionary/QwenDictionaryContext.hpp"
#include "VellQwenASR/Engine/QwenASRSession.hpp"
#include "VellQwenRuntime/Errors/QwenFailureClassification.hpp"

#include <exception>
#include <limits>
#include <system_error>

namespace vell {

namespace {

using Reason = DiagnosticCause::Reason;
using Priority = MLXRuntimeCoordinator::Priority;

void report(const ModelPreparationProgressHandler& progress, std::optional<double> fraction,
            ModelPreparationPhase phase, std::string message) {
    if (!progress)
        return;
    ModelPreparationProgress value;
    value.fractionCompleted = fraction;
    value.phase = phase;
    value.message = std::move(message);
    progress(value);
}

void reportReady(const ModelPreparationProgressHandler& progress) {
    report(progress, 1.0, ModelPreparationPhase::ready, "Model ready");
}

// The load itself, on the background executor. It holds copies of what it needs and no
// reference to the engine, which may be gone by the time it ends.
Task<std::shared_ptr<LoadedQwenModel>>
loadModel(MLXRuntimeCoordinator& coordinator, MLXRuntimeCoordinator::CachePolicy cachePolicy,
          QwenASREngine::Loader loader, std::string repository, std::filesystem::path directory,
          ModelPreparationProgressHandler progress) {
    // Every way out but success gives the lease back with the buffer cache cleared.
    MLXRuntimeCoordinator::LeaseGuard guard =
        co_await coordinator.lease(Priority::speech, cachePolicy, true);
    checkCancellation();
    const Qwen3ASRModel::ProgressHandler forward = [progress](double fraction,
                                                              const std::string& message) {
        report(progress, fraction, ModelPreparationPhase::warming,
               message == "Ready" ? "Model ready" : "Loading speech model");
    };
    std::unique_ptr<Qwen3ASRModel> model = loader(repository, directory, forward);
    if (isCancelled()) {
        model->unload();
        throw CancellationError();
    }
    guard.release(false);
    co_return std::make_shared<LoadedQwenModel>(std::move(model));
}

VellError notLoaded() {
    return VellError::modelUnavailable("The speech model is not loaded.",
                                       DiagnosticCause::plain(Reason::runtimeLoadFailed));
}

} // namespace

QwenASREngine::QwenASREngine(ASRModelDescriptor descriptor, std::filesystem::path modelDirectory,
                             std::string repository)
    : descriptor_(std::move(descriptor)), modelDirectory_(std::move(modelDirectory)),
      repository_(std::move(repository)), ownedFiles_(platform::makeSystemAudioFiles()),
      coordinator_(MLXRuntimeCoordinator::shared()), files_(*ownedFiles_),
      loader_([](const std::string& repository, const std::filesystem::path& directory,
                 const Qwen3ASRModel::ProgressHandler& progress) {
          return Qwen3ASRModel::load(repository, directory, progress);
      }),
      background_(blockingWorkPool()), executor_(blockingWorkPool()) {}

QwenASREngine::QwenASREngine(ASRModelDescriptor descriptor, std::filesystem::path modelDirectory,
                             std::string repository, Environment environment)
    : descriptor_(std::move(descriptor)), modelDirectory_(std::move(modelDirectory)),
      repository_(std::move(repository)), coordinator_(environment.coordinator),
      files_(environment.files), loader_(std::move(environment.loader)),
      background_(environment.background), executor_(blockingWorkPool()) {}

QwenASREngine::~QwenASREngine() {
    // A load still in flight has nobody left to keep its model: it unloads it when it ends.
    if (preparation_)
        preparation_->handle.cancel();
}

bool QwenASREngine::isLarge() const {
    return descriptor_.id == ASRModelIDs::qwen3ASROnePoint7BMLX8Bit;
}

MLXRuntimeCoordinator::CachePolicy QwenASREngine::cachePolicy() const {
    return isLarge() ? MLXRuntimeCoordinator::CachePolicy::largeSpeech
                     : MLXRuntimeCoordinator::CachePolicy::inherit;
}

Task<EngineReadiness> QwenASREngine::readiness() {
    co_await resumeOn(executor_);
    co_return readinessState_;
}

QwenASREngine::LoadHandle
QwenASREngine::startLoad(const ModelPreparationProgressHandler& progress) {
    return spawn(background_,
                 [&coordinator = coordinator_, policy = cachePolicy(), loader = loader_,
                  repository = repository_, directory = modelDirectory_, progress] {
                     return loadModel(coordinator, policy, loader, repository, directory, progress);
                 });
}

bool QwenASREngine::install(std::uint64_t generation,
                            const std::shared_ptr<LoadedQwenModel>& model) {
    if (!preparation_ || preparation_->generation != generation)
        return false;
    preparation_.reset();
    loadedModel_ = model;
    readinessState_ = EngineReadiness::ready();
    return true;
}

Task<void> QwenASREngine::prepare(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (loadedModel_) {
        readinessState_ = EngineReadiness::ready();
        reportReady(progress);
        co_return;
    }

    if (preparation_) {
        // Joined: the load's own outcome, unchanged; the caller that started it owns readiness.
        const Preparation joined = *preparation_;
        std::shared_ptr<LoadedQwenModel> model = co_await joined.handle.value();
        const bool current = install(joined.generation, model) || loadedModel_ == model;
        if (!current)
            throw CancellationError();
        reportReady(progress);
        co_return;
    }

    std::error_code ignored;
    if (!std::filesystem::exists(modelDirectory_ / "model.safetensors", ignored)) {
        std::string message =
            "Download " + descriptor_.displayName + " in Models before transcribing.";
        readinessState_ = EngineReadiness::failed(message);
        throw VellError::modelUnavailable(std::move(message),
                                          DiagnosticCause::plain(Reason::modelFilesMissing));
    }

    ModelPreparationProgress loading;
    loading.phase = ModelPreparationPhase::warming;
    loading.message = "Loading " + descriptor_.displayName;
    readinessState_ = EngineReadiness::preparing(loading);
    if (progress)
        progress(loading);

    const std::uint64_t generation = ++generation_;
    const LoadHandle handle = startLoad(progress);
    preparation_ = Preparation{generation, handle};

    std::shared_ptr<LoadedQwenModel> model;
    std::exception_ptr failure;
    try {
        model = co_await handle.value();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool current = preparation_ && preparation_->generation == generation;

    if (failure) {
        if (current)
            preparation_.reset();
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            if (current)
                readinessState_ = EngineReadiness::notPrepared();
            throw;
        } catch (const std::exception& error) {
            std::string message = descriptor_.displayName + " could not load: " + error.what();
            std::optional<DiagnosticCause> cause = QwenFailureClassification::cause(error);
            if (!cause)
                cause = causeAtStage(Reason::runtimeLoadFailed, &error);
            if (current)
                readinessState_ = EngineReadiness::failed(message);
            throw VellError::modelUnavailable(std::move(message), cause);
        }
    }

    if (!install(generation, model) && loadedModel_ != model) {
        // Released (or superseded) while loading: what this load produced is not kept.
        co_await unloadUnderLease(std::move(model));
        throw CancellationError();
    }
    reportReady(progress);
}

Task<std::shared_ptr<ASRTranscriptionSession>>
QwenASREngine::prepareSession(ASRSessionConfiguration configuration,
                              ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    co_await prepare(progress);

    const std::string languageName = configuration.language.value_or(defaultLanguage);
    const std::optional<QwenASRLanguage> language = qwenASRLanguage(languageName);
    if (!language) {
        throw VellError::modelUnavailable(descriptor_.displayName +
                                              " does not support the selected language.",
                                          DiagnosticCause::plain(Reason::expectedOutcome));
    }

    const VocabularyInputSnapshot& input = configuration.vocabularyInput;
    const std::int64_t requested = input.requestedTermCount();
    std::optional<std::string> context;
    VocabularyMechanism mechanism = VocabularyMechanism::none;
    VocabularyApplicationState state = VocabularyApplicationState::noTerms;
    std::string reason;
    if (configuration.vocabularyPolicy == VocabularyPolicy::disabled) {
        state = VocabularyApplicationState::notRequested;
        reason = "Dictionary assistance is disabled for this session.";
    } else if (requested == 0) {
        reason = "The pinned vocabulary input contains no terms.";
    } else {
        const PreparedQwenDictionaryContext prepared = QwenDictionaryContext::prepare(input);
        reason = dictionaryReason(prepared, requested);
        if (prepared.context) {
            context = prepared.context;
            mechanism = VocabularyMechanism::promptBiasing;
            state = VocabularyApplicationState::assistanceUsed;
        }
    }

    VocabularyPlan plan;
    plan.modelID = descriptor_.id;
    plan.dictionaryRevision = input.savedDictionary().revision;
    plan.termCount = requested;
    plan.policy = configuration.vocabularyPolicy;
    plan.dictionaryStrength = configuration.dictionaryStrength;
    plan.mechanism = mechanism;
    plan.encoderReuse = VocabularyEncoderReuse::none;
    plan.reason = std::move(reason);
    plan.preparationDuration = 0;
    plan.inputTerms = VocabularyInputRecord::of(input, screenTermLimit, applicationTermLimit);

    std::shared_ptr<ASRTranscriptionSession> session = std::make_shared<QwenASRSession>(
        descriptor_, std::move(plan), shared_from_this(), *language, std::move(context), state);
    co_return session;
}

Task<void> QwenASREngine::releaseResources() {
    co_await resumeOn(executor_);
    // Every preparation started before this point is stale from here on.
    ++generation_;
    if (preparation_) {
        preparation_->handle.cancel();
        preparation_.reset();
    }
    readinessState_ = EngineReadiness::notPrepared();
    std::shared_ptr<LoadedQwenModel> model = std::move(loadedModel_);
    loadedModel_.reset();
    if (model)
        co_await unloadUnderLease(std::move(model));
}

Task<void> QwenASREngine::unloadUnderLease(std::shared_ptr<LoadedQwenModel> model) {
    MLXRuntimeCoordinator::LeaseGuard guard =
        co_await coordinator_.lease(Priority::speech, cachePolicy(), true);
    model->value().unload();
    guard.release(true);
}

Task<QwenASREngine::PassResult> QwenASREngine::transcribe(std::vector<float> samples,
                                                          QwenASRLanguage language,
                                                          std::optional<std::string> context) {
    co_await resumeOn(executor_);
    std::shared_ptr<LoadedQwenModel> model = loadedModel_;
    if (!model)
        throw notLoaded();
    checkCancellation();

    MLXRuntimeCoordinator::LeaseGuard guard =
        co_await coordinator_.lease(Priority::speech, cachePolicy(), false);
    checkCancellation();
    // Released while this pass waited for the runtime: the model is about to be unloaded.
    if (loadedModel_ != model)
        throw notLoaded();

    Qwen3DecodingOptions options;
    options.maxTokens = maximumTokens;
    options.language = std::string(rawValue(language));
    options.context = std::move(context);
    options.repetitionPenalty = 1.0f;
    options.noRepeatNgramSize = 0;
    options.temperature = 0.0f;
    options.longInputThresholdSeconds = std::numeric_limits<double>::infinity();
    options.longInputNoRepeatNgramSize = 0;

    PassResult result;
    const CancellationToken token = currentCancellationToken();
    result.text = model->value().transcribe(
        samples, sampleRate, options, [token] { return token.isCancelled(); },
        [&result](bool complete) { result.complete = complete; });
    guard.release(false);
    checkCancellation();
    co_return result;
}

std::string QwenASREngine::dictionaryReason(const PreparedQwenDictionaryContext& prepared,
                                            std::int64_t requested) {
    if (!prepared.context)
        return "No valid dictionary terms remained after normalization.";
    std::string reason = "Prepared " + std::to_string(prepared.acceptedTermCount) + " of " +
                         std::to_string(requested) + " vocabulary terms.";
    if (prepared.wasTruncated)
        reason += " The bounded context omitted additional terms.";
    if (prepared.rejectedTermCount > 0) {
        reason += " Rejected " + std::to_string(prepared.rejectedTermCount) + " invalid terms.";
    }
    return reason;
}

} // namespace vell
