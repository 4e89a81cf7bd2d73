#include "VellMLXLanguage/Cleanup/S1CleanupEngine.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellMLXLanguage/Cleanup/CleanupText.hpp"
#include "VellMLXLanguage/Generation/TokenIterator.hpp"
#include "VellMLXLanguage/Model/LanguageModelContainer.hpp"
#include "VellMLXRuntime/Coordinator/MLXRuntimeCoordinator.hpp"

#include <nlohmann/json.hpp>

#include <exception>

namespace vell {

namespace {

using Priority = MLXRuntimeCoordinator::Priority;
using CachePolicy = MLXRuntimeCoordinator::CachePolicy;

const std::string modelName = "Z1-eroz by Vedivazavaze";

nlohmann::json templateContext() {
    return {{"enable_thinking", false}, {"add_generation_prompt", true}};
}

std::vector<std::int32_t> promptTokens(const LanguageModelContainer::Context& context,
                                       const std::string& text,
                                       const DictationCleanupRequest& request) {
    const nlohmann::json messages = {
        {{"role", "system"}, {"content", cleanup_text::systemPrompt}},
        {{"role", "user"}, {"content", cleanup_text::userPrompt(text, request)}}};
    return context.tokenizer.applyChatTemplate(messages, {}, templateContext());
}

// Runs `work` on the blocking-work pool and comes back to `home`, with its result or error.
template <class Work> auto offload(Executor& home, Work work) -> Task<decltype(work())> {
    co_await resumeOn(blockingWorkPool());
    std::exception_ptr error;
    std::optional<decltype(work())> result;
    try {
        result.emplace(work());
    } catch (...) {
        error = std::current_exception();
    }
    co_await resumeOn(home);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return std::move(*result);
}

ModelPreparationProgress progressOf(std::optional<double> fraction, ModelPreparationPhase phase,
                                    std::string message) {
    return ModelPreparationProgress{fraction, phase, std::move(message)};
}

} // namespace

S1CleanupEngine::S1CleanupEngine(std::filesystem::path modelDirectory,
                                 LanguageModelResidency& residency, MLXRuntimeCoordinator& runtime)
    : modelDirectory_(std::move(modelDirectory)), residency_(residency), runtime_(runtime) {}

std::shared_ptr<S1CleanupEngine> S1CleanupEngine::make(std::filesystem::path modelDirectory,
                                                       LanguageModelResidency& residency,
                                                       MLXRuntimeCoordinator& runtime) {
    return std::shared_ptr<S1CleanupEngine>(
        new S1CleanupEngine(std::move(modelDirectory), residency, runtime));
}

std::shared_ptr<S1CleanupEngine> S1CleanupEngine::make(std::filesystem::path modelDirectory) {
    return make(std::move(modelDirectory), LanguageModelResidency::shared(),
                MLXRuntimeCoordinator::shared());
}

std::string S1CleanupEngine::modelID() const {
    return std::string(CleanupModelIDs::s1MiniMLX4Bit);
}

Task<EngineReadiness> S1CleanupEngine::readiness() {
    co_await resumeOn(executor_);
    co_return readiness_;
}

void S1CleanupEngine::report(const ModelPreparationProgressHandler& progress,
                             EngineReadiness readiness) {
    if (progress && readiness.progress() != nullptr) {
        progress(*readiness.progress());
    }
    readiness_ = std::move(readiness);
}

LanguageModelResidency::Unload S1CleanupEngine::unloadAction() {
    std::weak_ptr<S1CleanupEngine> weak = weak_from_this();
    return [weak]() -> Task<void> {
        if (auto engine = weak.lock()) {
            co_await engine->unload();
        }
    };
}

Task<void> S1CleanupEngine::prepare(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    const auto lease = co_await residency_.acquire(residencyOwner_, unloadAction());
    co_await resumeOn(executor_);
    std::exception_ptr error;
    try {
        co_await prepareResident(progress);
    } catch (...) {
        error = std::current_exception();
    }
    co_await residency_.release(lease);
    co_await resumeOn(executor_);
    if (error) {
        std::rethrow_exception(error);
    }
}

Task<void> S1CleanupEngine::prepareResident(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    const auto ready = [&] {
        if (progress) {
            progress(progressOf(1.0, ModelPreparationPhase::ready, modelName + " is ready"));
        }
        readiness_ = EngineReadiness::ready();
    };
    if (container_) {
        ready();
        co_return;
    }
    report(progress,
           EngineReadiness::preparing(progressOf(std::nullopt, ModelPreparationPhase::checking,
                                                 "Checking " + modelName + " files")));
    if (!std::filesystem::exists(modelDirectory_ / "model.safetensors")) {
        const std::string message = modelName + " is not downloaded.";
        readiness_ = EngineReadiness::failed(message);
        throw VellError::modelUnavailable(
            message, DiagnosticCause::plain(DiagnosticCause::Reason::modelFilesMissing));
    }
    report(progress,
           EngineReadiness::preparing(progressOf(std::nullopt, ModelPreparationPhase::warming,
                                                 "Loading " + modelName + " on this Mac")));
    auto lease = co_await runtime_.lease(Priority::cleanup, CachePolicy::cleanup, false);
    co_await resumeOn(executor_);
    // Locals live outside the try blocks that await: GCC 12 mishandles objects declared inside
    // a try block across a suspension.
    std::shared_ptr<LanguageModelContainer> loaded;
    std::exception_ptr error;
    const auto folder = modelDirectory_;
    const auto load = [folder] {
        return LanguageModelContainer::load(folder, LocalLanguageTokenizerLoader());
    };
    if (isCancelled()) {
        error = std::make_exception_ptr(CancellationError());
    } else {
        try {
            loaded = co_await offload(executor_, load);
        } catch (...) {
            error = std::current_exception();
        }
    }
    lease.release(false);
    try {
        if (error) {
            std::rethrow_exception(error);
        }
        checkCancellation();
    } catch (const CancellationError&) {
        readiness_ = EngineReadiness::notPrepared();
        throw;
    } catch (const std::exception& failure) {
        const std::string message = modelName + " could not load: " + failure.what();
        readiness_ = EngineReadiness::failed(message);
        throw VellError::modelUnavailable(
            message, DiagnosticCause::plain(DiagnosticCause::Reason::runtimeLoadFailed));
    }
    container_ = std::move(loaded);
    ready();
}

Task<std::string> S1CleanupEngine::clean(DictationCleanupRequest request,
                                         ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (request.style == DictationStyle::none) {
        co_return request.transcript;
    }
    const auto lease = co_await residency_.acquire(residencyOwner_, unloadAction());
    co_await resumeOn(executor_);
    std::exception_ptr error;
    std::string cleaned;
    try {
        cleaned = co_await cleanResident(std::move(request), progress);
    } catch (...) {
        error = std::current_exception();
    }
    co_await residency_.release(lease);
    co_await resumeOn(executor_);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return cleaned;
}

Task<std::string> S1CleanupEngine::cleanResident(DictationCleanupRequest request,
                                                 ModelPreparationProgressHandler progress) {
    if (!container_) {
        co_await prepareResident(progress);
    }
    if (!container_) {
        throw VellError::modelUnavailable(
            modelName + " is not loaded.",
            DiagnosticCause::plain(DiagnosticCause::Reason::cleanupModelUnavailable));
    }
    if (progress) {
        progress(
            progressOf(std::nullopt, ModelPreparationPhase::warming, "Applying dictation style"));
    }
    const auto container = container_;
    // Every chunk is counted before anything is generated.
    std::vector<std::pair<std::string, std::int64_t>> pieces;
    for (const auto& chunk : cleanup_text::chunks(request.transcript)) {
        const auto safe = cleanup_text::tokenSafeChunks(chunk, [&](const std::string& text) {
            return container->perform([&](const LanguageModelContainer::Context& context) {
                return static_cast<std::int64_t>(promptTokens(context, text, request).size());
            });
        });
        pieces.insert(pieces.end(), safe.begin(), safe.end());
    }
    std::string joined;
    for (const auto& [chunk, count] : pieces) {
        checkCancellation();
        const std::string output = co_await generate(chunk, count, request, container);
        cleanup_text::validate(output, chunk);
        joined += (joined.empty() ? "" : "\n\n") + output;
    }
    std::string result(text::trimmingWhitespacesAndNewlines(joined));
    cleanup_text::validate(result, request.transcript);
    co_return result;
}

Task<std::string> S1CleanupEngine::generate(std::string chunk, std::int64_t promptCount,
                                            DictationCleanupRequest request,
                                            std::shared_ptr<LanguageModelContainer> container) {
    const std::int32_t maximum = cleanup_text::maximumNewTokens(promptCount);
    auto lease = co_await runtime_.lease(Priority::cleanup, CachePolicy::cleanup, false);
    struct Reply {
        std::string text;
        bool completed = false;
    };
    Reply reply;
    std::exception_ptr error;
    const auto run = [&] {
        return container->perform([&](const LanguageModelContainer::Context& context) {
            GenerateParameters parameters;
            parameters.maxTokens = maximum;
            parameters.temperature = 0;
            parameters.topP = 1;
            parameters.repetitionPenalty = 1.0f;
            parameters.repetitionContextSize = 20;
            // A fresh cache per chunk: nothing is shared between chunks or dictations.
            TokenIterator tokens(context.model, context.model.makeCache(),
                                 promptTokens(context, chunk, request), parameters);
            std::vector<std::int32_t> generated;
            Reply out;
            while (const auto token = tokens.next()) {
                checkCancellation();
                if (context.eosTokenIds.count(*token) != 0) {
                    out.completed = true;
                    break;
                }
                generated.push_back(*token);
            }
            out.text = context.tokenizer.decode(generated, true);
            return out;
        });
    };
    try {
        reply = co_await offload(executor_, run);
    } catch (...) {
        error = std::current_exception();
    }
    lease.release(false);
    if (error) {
        std::rethrow_exception(error);
    }
    if (!reply.completed) {
        throw DictationCleanupError::rejectedOutput(DictationCleanupFailureReason::outputLimit);
    }
    co_return std::string(text::trimmingWhitespacesAndNewlines(reply.text));
}

Task<void> S1CleanupEngine::unload() {
    co_await resumeOn(executor_);
    auto lease = co_await runtime_.lease(Priority::cleanup, CachePolicy::cleanup, true);
    co_await resumeOn(executor_);
    container_.reset();
    lease.release(true);
    readiness_ = EngineReadiness::notPrepared();
}

Task<void> S1CleanupEngine::releaseResources() {
    co_await resumeOn(executor_);
    co_await residency_.evict(residencyOwner_);
    co_await resumeOn(executor_);
}

std::shared_ptr<DictationCleanupEngine>
MLXCleanupModelCatalog::makeEngine(std::string_view modelID,
                                   const std::filesystem::path& modelDirectory) {
    if (modelID != CleanupModelIDs::s1MiniMLX4Bit) {
        return nullptr;
    }
    return S1CleanupEngine::make(modelDirectory);
}

} // namespace vell
