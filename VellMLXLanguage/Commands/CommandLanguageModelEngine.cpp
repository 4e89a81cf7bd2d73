#include "VellMLXLanguage/Commands/CommandLanguageModelEngine.hpp"

#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellMLXLanguage/Commands/CommandToolSchema.hpp"
#include "VellMLXLanguage/Commands/LiquidCommandAdapter.hpp"
#include "VellMLXLanguage/Commands/MiniCPMCommandAdapter.hpp"
#include "VellMLXLanguage/Generation/TokenIterator.hpp"
#include "VellMLXRuntime/Coordinator/MLXRuntimeCoordinator.hpp"

#include <nlohmann/json.hpp>

namespace vell {

namespace {

using Priority = MLXRuntimeCoordinator::Priority;
using CachePolicy = MLXRuntimeCoordinator::CachePolicy;
using Status = CommandGenerationDiagnostics::ReasoningStatus;

constexpr std::size_t mostCommands = 64;
constexpr std::int32_t mostNewTokens = 2048;
constexpr auto timeLimit = std::chrono::seconds(20);

// Model work on the blocking-work pool; back on `home` with its value or its error.
template <class Work> auto offload(Executor& home, Work& work) -> Task<decltype(work())> {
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

struct Generated {
    std::string text;
    bool completed = false;
    std::shared_ptr<const command_prompt::Prefix> conversationPrefix;
};

} // namespace

std::string CommandLanguageModelEngine::title(Model model) {
    switch (model) {
    case Model::miniCPM:
        return "MiniCPM5-2B (no reasoning)";
    case Model::miniCPMReasoning:
        return "MiniCPM5-2B (reasoning)";
    case Model::liquid:
        return "LFM2.5-2.6B (reasoning)";
    case Model::apple:
        return "Apple Intelligence";
    }
    return "";
}

std::string CommandLanguageModelEngine::identifier(Model model) {
    switch (model) {
    case Model::miniCPM:
        return "vell.minicpm5-2b-mlx-4bit";
    case Model::miniCPMReasoning:
        return "vell.minicpm5-2b-mlx-4bit.reasoning";
    case Model::liquid:
        return "vell.lfm2.5-2.6b-mlx-4bit";
    case Model::apple:
        return "vell.apple-system-language-model";
    }
    return "";
}

bool CommandLanguageModelEngine::usesMiniCPM(Model model) {
    return command_language_model::usesMiniCPM(model);
}

bool CommandLanguageModelEngine::reasoningEnabled(Model model) {
    return command_language_model::reasoningEnabled(model);
}

CommandLanguageModelEngine::CommandLanguageModelEngine(std::filesystem::path modelDirectory,
                                                       Model model,
                                                       LanguageModelResidency& residency,
                                                       MLXRuntimeCoordinator& runtime)
    : directory_(std::move(modelDirectory)), model_(model), residency_(residency),
      runtime_(runtime) {}

std::shared_ptr<CommandLanguageModelEngine>
CommandLanguageModelEngine::make(std::filesystem::path modelDirectory, Model model,
                                 LanguageModelResidency& residency,
                                 MLXRuntimeCoordinator& runtime) {
    return std::shared_ptr<CommandLanguageModelEngine>(
        new CommandLanguageModelEngine(std::move(modelDirectory), model, residency, runtime));
}

std::shared_ptr<CommandLanguageModelEngine>
CommandLanguageModelEngine::make(std::filesystem::path modelDirectory, Model model) {
    return make(std::move(modelDirectory), model, LanguageModelResidency::shared(),
                MLXRuntimeCoordinator::shared());
}

std::string CommandLanguageModelEngine::systemPrompt() const {
    return usesMiniCPM(model_) ? MiniCPMCommandAdapter::systemPrompt
                               : LiquidCommandAdapter::systemPrompt;
}

LanguageModelResidency::Unload CommandLanguageModelEngine::unloadAction() {
    std::weak_ptr<CommandLanguageModelEngine> weak = weak_from_this();
    return [weak]() -> Task<void> {
        if (auto engine = weak.lock()) {
            co_await engine->unload();
        }
    };
}

Task<void> CommandLanguageModelEngine::prepare(std::vector<CommandDefinition> commands) {
    co_await resumeOn(executor_);
    const auto lease = co_await residency_.acquire(owner_, unloadAction());
    co_await resumeOn(executor_);
    std::exception_ptr error;
    try {
        co_await prepareResident(std::move(commands));
    } catch (...) {
        error = std::current_exception();
    }
    co_await residency_.release(lease);
    co_await resumeOn(executor_);
    if (error) {
        std::rethrow_exception(error);
    }
}

Task<void> CommandLanguageModelEngine::prepareResident(std::vector<CommandDefinition> commands) {
    co_await resumeOn(executor_);
    std::vector<CommandDefinition> sorted = CommandToolSchema::toolOrder(commands);
    if (sorted.empty() || sorted.size() > mostCommands) {
        throw CommandError::invalid("Add and enable a command first.");
    }
    for (const auto& command : sorted) {
        command.validate();
    }
    if (prefix_ && prefix_->commands == sorted && container_) {
        co_return;
    }
    conversationPrefix_.reset();
    previousMessages_.clear();
    auto lease = co_await runtime_.lease(Priority::cleanup, CachePolicy::cleanup, false);
    co_await resumeOn(executor_);
    std::exception_ptr error;
    const auto directory = directory_;
    auto budget = contextBudget_;
    auto container = container_;
    const bool reasoning = reasoningEnabled(model_);
    const std::string system = systemPrompt();
    std::shared_ptr<const command_prompt::Prefix> built;
    // Loads what is missing (recording what did load even when a later step fails), then builds
    // the catalog prefix.
    auto work = [&]() -> bool {
        checkCancellation();
        if (!container) {
            budget = CommandContextBudget::load(directory);
            container = LanguageModelContainer::load(directory, LocalLanguageTokenizerLoader());
        }
        if (!budget) {
            throw CommandError::invalid("The command model could not load.");
        }
        built = container->perform([&](const LanguageModelContainer::Context& context) {
            return command_prompt::catalogPrefix(context, sorted, system, reasoning, *budget);
        });
        return true;
    };
    try {
        co_await offload(executor_, work);
    } catch (...) {
        error = std::current_exception();
    }
    contextBudget_ = budget;
    container_ = container;
    if (error) {
        prefix_.reset();
        conversationPrefix_.reset();
        previousMessages_.clear();
        lease.release(false);
        std::rethrow_exception(error);
    }
    prefix_ = std::move(built);
    lease.release(false);
}

Task<CommandRoute> CommandLanguageModelEngine::route(std::vector<CommandMessage> messages,
                                                     std::vector<CommandDefinition> commands) {
    co_await resumeOn(executor_);
    command_prompt::validateMessages(messages);
    const auto lease = co_await residency_.acquire(owner_, unloadAction());
    co_await resumeOn(executor_);
    std::exception_ptr error;
    std::optional<CommandRoute> result;
    try {
        result.emplace(co_await routeResident(std::move(messages), std::move(commands)));
    } catch (...) {
        error = std::current_exception();
    }
    co_await residency_.release(lease);
    co_await resumeOn(executor_);
    if (error) {
        std::rethrow_exception(error);
    }
    co_return std::move(*result);
}

Task<CommandRoute>
CommandLanguageModelEngine::routeResident(std::vector<CommandMessage> messages,
                                          std::vector<CommandDefinition> commands) {
    co_await prepareResident(commands);
    if (!container_ || !prefix_ || !contextBudget_) {
        throw CommandError::invalid("The command model is unavailable.");
    }
    auto lease = co_await runtime_.lease(Priority::cleanup, CachePolicy::cleanup, false);
    co_await resumeOn(executor_);
    std::shared_ptr<const command_prompt::Prefix> candidate;
    if (previousMessages_.size() < messages.size() &&
        std::equal(previousMessages_.begin(), previousMessages_.end(), messages.begin())) {
        candidate = conversationPrefix_;
    }
    conversationPrefix_.reset();
    previousMessages_.clear();
    const std::string transcript =
        messages.size() == 1 ? messages.front().content : commandTranscript(messages);

    const auto container = container_;
    const auto catalog = prefix_;
    const auto budget = *contextBudget_;
    const Model model = model_;
    const std::string system = systemPrompt();
    auto work = [&]() -> Generated {
        return container->perform([&](const LanguageModelContainer::Context& context) {
            const auto deadline = std::chrono::steady_clock::now() + timeLimit;
            auto prompt = command_prompt::routePrompt(context, messages, system, *catalog,
                                                      reasoningEnabled(model), candidate.get(),
                                                      budget, deadline);
            GenerateParameters parameters;
            parameters.maxTokens = mostNewTokens;
            parameters.minP = 0;
            parameters.repetitionContextSize = 20;
            if (usesMiniCPM(model)) {
                parameters.temperature = 1.0f;
                parameters.topP = 0.95f;
                parameters.topK = 0;
            } else {
                parameters.temperature = 0.1f;
                parameters.topP = 1.0f;
                parameters.topK = 50;
                parameters.repetitionPenalty = 1.1f;
            }
            parameters.seed = std::random_device()();
            if (context.eosTokenIds.empty()) {
                throw CommandError::invalid("The command model has no end-of-response token.");
            }
            TokenIterator tokens(context.model, std::move(prompt.cache), prompt.remaining,
                                 parameters);
            Generated generated;
            generated.conversationPrefix = prompt.conversationPrefix;
            std::vector<std::int32_t> output;
            while (const auto token = tokens.next()) {
                checkCancellation();
                if (std::chrono::steady_clock::now() >= deadline) {
                    throw CommandRoutingFailure(
                        "Understanding the command took too long. Please try again.",
                        diagnostics(context.tokenizer.decode(output, false), model, false));
                }
                if (context.eosTokenIds.count(*token) != 0) {
                    generated.completed = true;
                    break;
                }
                output.push_back(*token);
            }
            generated.text = context.tokenizer.decode(output, false);
            return generated;
        });
    };
    Generated generated;
    std::exception_ptr error;
    try {
        generated = co_await offload(executor_, work);
    } catch (...) {
        error = std::current_exception();
    }
    lease.release(false);
    if (error) {
        std::rethrow_exception(error);
    }

    std::optional<CommandRoute> route;
    try {
        if (reasoningEnabled(model_) && generated.text.find("</think>") == std::string::npos) {
            throw CommandError::invalid("The command response was incomplete.");
        }
        route = usesMiniCPM(model_)
                    ? MiniCPMCommandAdapter::parse(generated.text, generated.completed, transcript,
                                                   commands)
                    : LiquidCommandAdapter::parse(generated.text, generated.completed, transcript,
                                                  commands);
    } catch (const Error& failure) {
        throw CommandRoutingFailure(failure.message(), diagnostics(generated.text, model_, false));
    }
    const auto accepted = diagnostics(generated.text, model_, true);
    if (const auto* invocation = route->invocationValue()) {
        CommandInvocation updated = *invocation;
        updated.diagnostics = accepted;
        co_return CommandRoute::invocation(std::move(updated));
    }
    if (const auto* choices = route->choicesValue()) {
        std::vector<CommandInvocation> updated = *choices;
        for (auto& choice : updated) {
            choice.diagnostics = accepted;
        }
        co_return CommandRoute::choices(std::move(updated));
    }
    conversationPrefix_ = generated.conversationPrefix;
    previousMessages_ = messages;
    co_return *route;
}

CommandModelDiagnostics CommandLanguageModelEngine::diagnostics(const std::string& output,
                                                                Model model,
                                                                bool acceptedToolCall) {
    const auto withoutOpen = [](std::string text) {
        if (text.starts_with("<think>")) {
            text.erase(0, 7);
        }
        return text;
    };
    std::string reasoning, response;
    Status status = Status::notUsed;
    if (const auto close = output.find("</think>"); close != std::string::npos) {
        reasoning = withoutOpen(output.substr(0, close));
        response = output.substr(close + 8);
        status = Status::complete;
    } else if (reasoningEnabled(model) || output.starts_with("<think>")) {
        reasoning = withoutOpen(output);
        status = Status::interrupted;
    } else {
        response = output;
    }
    const std::string trimmedReasoning(text::trimmingWhitespacesAndNewlines(reasoning));
    const std::string trimmedResponse(text::trimmingWhitespacesAndNewlines(response));
    return CommandModelDiagnostics(
        title(model), output, identifier(model), std::nullopt,
        CommandGenerationDiagnostics(status, trimmedReasoning, trimmedResponse,
                                     acceptedToolCall ? std::optional(trimmedResponse)
                                                      : std::nullopt));
}

Task<void> CommandLanguageModelEngine::unload() {
    co_await resumeOn(executor_);
    auto lease = co_await runtime_.lease(Priority::cleanup, CachePolicy::cleanup, true);
    co_await resumeOn(executor_);
    prefix_.reset();
    conversationPrefix_.reset();
    previousMessages_.clear();
    container_.reset();
    contextBudget_.reset();
    lease.release(true);
}

Task<void> CommandLanguageModelEngine::releaseResources() {
    co_await resumeOn(executor_);
    co_await residency_.evict(owner_);
    co_await resumeOn(executor_);
}

} // namespace vell
