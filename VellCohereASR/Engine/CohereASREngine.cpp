#include "VellCohereASR/Engine/CohereASREngine.hpp"

#include "VellCohereASR/Catalog/CohereASRModelCatalog.hpp"
#include "VellCohereASR/Engine/CohereASRSession.hpp"
#include "VellCohereRuntime/Fusion/CohereDictionaryFusion.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

namespace vell {

namespace {

using Reason = DiagnosticCause::Reason;

void report(const ModelPreparationProgressHandler& progress, std::optional<double> fraction,
            ModelPreparationPhase phase, std::string message) {
    if (!progress) {
        return;
    }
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
Task<std::shared_ptr<CohereTranscribing>> loadUnderLease(CohereRuntimeAccess runtime,
                                                         CohereASREngine::Loader loader,
                                                         std::filesystem::path directory) {
    // Every way out but success gives the lease back with the buffer cache cleared.
    HeldCohereLease lease(co_await runtime.acquire(), true);
    checkCancellation();
    const CancellationToken token = currentCancellationToken();
    std::shared_ptr<CohereTranscribing> model =
        loader(directory, [token] { return token.isCancelled(); });
    if (isCancelled()) {
        model.reset();
        throw CancellationError();
    }
    lease.release(false);
    co_return model;
}

bool isCancellationError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::string description(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error.";
    }
}

} // namespace

CohereASREngine::CohereASREngine(ASRModelDescriptor descriptor,
                                 std::filesystem::path modelDirectory)
    : descriptor_(std::move(descriptor)), modelDirectory_(std::move(modelDirectory)),
      ownedFiles_(platform::makeSystemAudioFiles()), runtime_(CohereRuntimeAccess::shared()),
      loader_(&CohereASREngine::loadModel), dictionaryPreparer_(&CohereASREngine::makeDictionary),
      files_(*ownedFiles_), background_(blockingWorkPool()), generation_(UUID::random()),
      executor_(blockingWorkPool()) {}

CohereASREngine::CohereASREngine(ASRModelDescriptor descriptor,
                                 std::filesystem::path modelDirectory, Environment environment)
    : descriptor_(std::move(descriptor)), modelDirectory_(std::move(modelDirectory)),
      runtime_(std::move(environment.runtime)), loader_(std::move(environment.loader)),
      dictionaryPreparer_(std::move(environment.dictionaryPreparer)), files_(environment.files),
      background_(environment.background), generation_(UUID::random()),
      executor_(blockingWorkPool()) {}

CohereASREngine::~CohereASREngine() {
    // A load still in flight has nobody left to keep its model.
    if (preparationTask_) {
        preparationTask_->cancel();
    }
}

std::shared_ptr<CohereTranscribing>
CohereASREngine::loadModel(const std::filesystem::path& directory,
                           const CancellationTest& isCancelled) {
    return std::make_shared<LoadedCohereModel>(CohereTranscribeModel::load(directory, isCancelled));
}

std::shared_ptr<const CoherePreparedDictionary> CohereASREngine::makeDictionary(
    const std::filesystem::path& directory, const std::vector<std::string>& terms,
    const std::vector<float>& weights, float alpha, const CancellationTest& isCancelled) {
    return std::make_shared<CoherePreparedDictionary>(directory, terms, weights, alpha,
                                                      isCancelled);
}

Task<EngineReadiness> CohereASREngine::readiness() {
    co_await resumeOn(executor_);
    co_return readinessState_;
}

Task<void> CohereASREngine::prepare(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    checkCancellation();
    if (loadedModel_) {
        reportReady(progress);
        co_return;
    }
    if (!preparationTask_) {
        generation_ = UUID::random();
        ModelPreparationProgress loading;
        loading.phase = ModelPreparationPhase::warming;
        loading.message = "Loading " + descriptor_.displayName;
        readinessState_ = EngineReadiness::preparing(loading);
        if (progress) {
            progress(loading);
        }
        preparationTask_ =
            spawn(background_, [runtime = runtime_, loader = loader_, directory = modelDirectory_] {
                return loadUnderLease(runtime, loader, directory);
            });
    }
    const UUID generation = generation_;
    const LoadHandle handle = *preparationTask_;
    std::shared_ptr<CohereTranscribing> model;
    std::exception_ptr failure;
    try {
        // Waiting does not tie the shared load to this caller: cancelling the caller never
        // cancels the load (only a release does).
        model = co_await handle.value();
    } catch (...) {
        failure = std::current_exception();
    }
    const bool current = generation_ == generation;
    if (!failure) {
        if (!current) {
            // A release or a newer load came in between: the engine's new state stands.
            throw CancellationError();
        }
        if (!loadedModel_) {
            loadedModel_ = std::move(model);
            preparationTask_.reset();
            readinessState_ = EngineReadiness::ready();
        }
        // The model is kept for the other callers even when this one was cancelled.
        checkCancellation();
        reportReady(progress);
        co_return;
    }
    if (current && !loadedModel_) {
        preparationTask_.reset();
        readinessState_ = isCancellationError(failure)
                              ? EngineReadiness::notPrepared()
                              : EngineReadiness::failed(description(failure));
    }
    std::rethrow_exception(failure);
}

Task<std::shared_ptr<ASRTranscriptionSession>>
CohereASREngine::prepareSession(ASRSessionConfiguration configuration,
                                ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    const auto language =
        cohere_language::fromHint(configuration.language.value_or(defaultLanguage));
    const auto& supported = CohereASRModelCatalog::supportedLanguages();
    if (!language || std::find(supported.begin(), supported.end(), *language) == supported.end()) {
        throw VellError::modelUnavailable(descriptor_.displayName +
                                              " does not support the selected language.",
                                          DiagnosticCause::plain(Reason::expectedOutcome));
    }
    co_await prepare(progress);
    const std::shared_ptr<CohereTranscribing> model = loadedModel_;
    if (!model) {
        throw CancellationError();
    }
    DictionaryOutcome outcome = prepareDictionary(configuration);
    std::shared_ptr<ASRTranscriptionSession> session = std::make_shared<CohereASRSession>(
        model, descriptor_, std::move(outcome.plan), *language, outcome.state, runtime_, files_,
        std::move(outcome.dictionary), std::move(outcome.failure));
    co_return session;
}

CohereASREngine::DictionaryOutcome
CohereASREngine::prepareDictionary(const ASRSessionConfiguration& configuration) {
    const auto started = std::chrono::steady_clock::now();
    const auto& mechanism = configuration.requestedVocabularyMechanism;
    const bool acceptable = !mechanism || *mechanism == VocabularyMechanism::decoderBiasing;
    const std::int64_t strength = configuration.dictionaryStrength.value();
    const bool requested =
        configuration.vocabularyPolicy != VocabularyPolicy::disabled && strength != 0 && acceptable;

    DictionaryOutcome outcome;
    std::string reason;
    if (requested) {
        outcome.state = VocabularyApplicationState::noTerms;
        reason = "The vocabulary input has no terms.";
    } else {
        outcome.state = VocabularyApplicationState::notRequested;
        reason = acceptable ? "Dictionary assistance is off."
                            : "The requested Dictionary mechanism is unavailable for Cohere.";
    }

    const VocabularyInputSnapshot& input = configuration.vocabularyInput;
    const float screenScale = configuration.screenTermScaleOverride.value_or(1.0f);
    std::vector<std::string> terms;
    std::vector<float> weights;
    for (const auto& entry : input.composedWeightedTerms(screenTermLimit, applicationTermLimit,
                                                         screenScale, Date::now())) {
        terms.push_back(entry.term.canonical);
        weights.push_back(entry.weight);
    }

    if (requested && !terms.empty()) {
        // Only a dictionary of saved terms alone is the same from session to session.
        const bool cacheable = input.savedDictionary().terms.size() >= terms.size();
        DictionaryCacheKey key{input.savedDictionary().revision, terms, weights, strength};
        if (cacheable && dictionaryCache_ && dictionaryCache_->first == key) {
            outcome.dictionary = dictionaryCache_->second;
        } else {
            const float alpha = 2.0f * static_cast<float>(strength) / 100.0f;
            const CancellationToken token = currentCancellationToken();
            try {
                outcome.dictionary = dictionaryPreparer_(modelDirectory_, terms, weights, alpha,
                                                         [token] { return token.isCancelled(); });
            } catch (const CancellationError&) {
                throw CancellationError();
            } catch (const std::exception&) {
                outcome.dictionary = nullptr;
                outcome.state = VocabularyApplicationState::failed;
                reason = "Dictionary preparation failed; ordinary transcription remains available.";
                outcome.failure = reason;
            }
            if (outcome.dictionary && cacheable) {
                dictionaryCache_ = std::pair{std::move(key), outcome.dictionary};
            }
        }
        if (outcome.dictionary) {
            reason = "Experimental Cohere Dictionary assistance.";
            if (outcome.dictionary->skippedTermCount() >= 1) {
                reason += " Skipped " + std::to_string(outcome.dictionary->skippedTermCount()) +
                          " unsupported terms.";
            }
            outcome.state = VocabularyApplicationState::notRequested;
            outcome.failure.reset();
        }
    }

    VocabularyPlan& plan = outcome.plan;
    plan.modelID = descriptor_.id;
    plan.dictionaryRevision = input.savedDictionary().revision;
    plan.termCount = static_cast<std::int64_t>(terms.size());
    plan.policy = configuration.vocabularyPolicy;
    plan.dictionaryStrength = configuration.dictionaryStrength;
    plan.mechanism = requested && !terms.empty() ? VocabularyMechanism::decoderBiasing
                                                 : VocabularyMechanism::none;
    plan.encoderReuse = outcome.dictionary ? VocabularyEncoderReuse::sharedEncoderOutput
                                           : VocabularyEncoderReuse::none;
    plan.reason = std::move(reason);
    plan.preparationDuration =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    plan.inputTerms = VocabularyInputRecord::of(input, screenTermLimit, applicationTermLimit);
    return outcome;
}

Task<void> CohereASREngine::releaseResources() {
    co_await resumeOn(executor_);
    // Every load started before this point is stale from here on.
    generation_ = UUID::random();
    if (preparationTask_) {
        preparationTask_->cancel();
        preparationTask_.reset();
    }
    loadedModel_.reset();
    dictionaryCache_.reset();
    readinessState_ = EngineReadiness::notPrepared();
    // Waits until no other tensor work holds the runtime, then empties the buffer cache.
    const CohereRuntimeAccess::Lease lease = co_await runtime_.acquire();
    lease.release(true);
}

} // namespace vell
