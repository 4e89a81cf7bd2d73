#pragma once

// Routes a spoken or typed request to one of the user's saved commands with a small local chat
// model: every enabled command is offered as a tool, and the model's answer (a call, several
// calls, or a short question) becomes a CommandRoute through its family's adapter. What the
// model produced is recorded on every route and every rejected output.
//
// Threading: an actor. Preparation and routing hold the language-model residency for their
// whole run and the tensor runtime's lease around model work; model work runs on the
// blocking-work pool.

#include "VellCore/Commands/CommandLanguageModel.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/CommandRouting.hpp"
#include "VellMLXLanguage/Commands/CommandPrompt.hpp"
#include "VellMLXLanguage/Residency/LanguageModelResidency.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace vell {

class MLXRuntimeCoordinator;

class CommandLanguageModelEngine final
    : public CommandRouting,
      public ManagedLanguageModelResidency,
      public std::enable_shared_from_this<CommandLanguageModelEngine> {
public:
    // The routing-model choices that run here.
    using Model = CommandLanguageModel;
    static std::string title(Model model);
    static std::string identifier(Model model);
    static bool usesMiniCPM(Model model);
    static bool reasoningEnabled(Model model);

    static std::shared_ptr<CommandLanguageModelEngine> make(std::filesystem::path modelDirectory,
                                                            Model model,
                                                            LanguageModelResidency& residency,
                                                            MLXRuntimeCoordinator& runtime);
    static std::shared_ptr<CommandLanguageModelEngine> make(std::filesystem::path modelDirectory,
                                                            Model model);

    Executor& executor() override { return executor_; }
    Task<void> prepare(std::vector<CommandDefinition> commands) override;
    Task<CommandRoute> route(std::vector<CommandMessage> messages,
                             std::vector<CommandDefinition> commands) override;
    using CommandRouting::route;
    Task<void> releaseResources() override;

    // The diagnostics of one output of `model`.
    static CommandModelDiagnostics diagnostics(const std::string& output, Model model,
                                               bool acceptedToolCall);

private:
    CommandLanguageModelEngine(std::filesystem::path modelDirectory, Model model,
                               LanguageModelResidency& residency, MLXRuntimeCoordinator& runtime);

    LanguageModelResidency::Unload unloadAction();
    Task<void> prepareResident(std::vector<CommandDefinition> commands);
    Task<CommandRoute> routeResident(std::vector<CommandMessage> messages,
                                     std::vector<CommandDefinition> commands);
    Task<void> unload();
    std::string systemPrompt() const;

    const std::filesystem::path directory_;
    const Model model_;
    const UUID owner_ = UUID::random();
    LanguageModelResidency& residency_;
    MLXRuntimeCoordinator& runtime_;
    std::shared_ptr<LanguageModelContainer> container_;
    std::optional<CommandContextBudget> contextBudget_;
    std::shared_ptr<const command_prompt::Prefix> prefix_;
    std::shared_ptr<const command_prompt::Prefix> conversationPrefix_;
    std::vector<CommandMessage> previousMessages_;
    SerialExecutor executor_;
};

} // namespace vell
