#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Commands/CommandLanguageModel.hpp"
#include "VellCore/Commands/CommandMessage.hpp"
#include "VellCore/Commands/CommandRoute.hpp"
#include "VellCore/Commands/CommandRun.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;

CommandDefinition weather() {
    return CommandDefinition{.id = *UUID::parse("6F1A2B3C-0000-4000-8000-000000000001"),
                             .revision = *UUID::parse("6F1A2B3C-0000-4000-8000-000000000002"),
                             .name = "Weather",
                             .aliases = {"forecast"},
                             .usesQueryInput = true,
                             .description = "",
                             .parameters = {},
                             .script = "on runCommand(query)\nend runCommand",
                             .isEnabled = true,
                             .updatedAt = Date(700000000)};
}

CommandInvocation proposal(std::string query, std::string transcript) {
    return CommandInvocation::make(weather(), {{"query", CommandValue::string(std::move(query))}},
                                   std::move(transcript));
}

TEST(CommandInvocationTest, MakingAnInvocationResolvesArguments) {
    const auto invocation = CommandInvocation::make(weather(), {}, "weather", std::nullopt,
                                                    "whether", "Sure.", Date(1000));
    EXPECT_EQ(invocation.arguments, (CommandArguments{{"query", CommandValue::string("")}}));
    EXPECT_EQ(invocation.createdAt, Date(1000));
    EXPECT_EQ(invocation.asrTranscript, "whether");

    auto disabled = weather();
    disabled.isEnabled = false;
    try {
        CommandInvocation::make(disabled, {}, "weather");
        FAIL() << "made an invocation of a disabled command";
    } catch (const CommandError& error) {
        EXPECT_EQ(error.message(), "This command is disabled.");
    }

    const auto failed = CommandInvocation::routingFailure("open the pod bay", "open the pot bay",
                                                          std::nullopt, Date(5));
    EXPECT_EQ(failed.command.name, "Routing failed");
    EXPECT_EQ(failed.command.description, "No command was selected.");
    EXPECT_FALSE(failed.command.isEnabled);
    EXPECT_EQ(failed.transcript, "open the pod bay");

    auto original = invocation;
    original.diagnostics = CommandModelDiagnostics("MiniCPM5-2B (no reasoning)", "raw",
                                                   std::nullopt, std::nullopt, std::nullopt);
    const auto choices = CommandInvocation::routingChoices(original, Date(9));
    EXPECT_EQ(choices.command.name, "Command choices");
    EXPECT_NE(choices.id, original.id);
    EXPECT_EQ(choices.createdAt, Date(9));
    EXPECT_EQ(choices.transcript, original.transcript);
    EXPECT_EQ(choices.asrTranscript, original.asrTranscript);
    EXPECT_EQ(choices.diagnostics, original.diagnostics);
    EXPECT_EQ(choices.assistantResponse, std::nullopt);
    EXPECT_TRUE(choices.arguments.empty());
}

TEST(CommandRouteTest, ProposalsDropDuplicatesAndKeepOrder) {
    const std::string tooMany =
        "The model returned too many commands or no valid command. Please try again.";
    const auto message = [](const std::vector<CommandInvocation>& list) {
        try {
            CommandRoute::proposals(list);
        } catch (const CommandError& error) {
            return error.message();
        }
        return std::string();
    };
    EXPECT_EQ(message({}), tooMany);
    EXPECT_EQ(message(std::vector<CommandInvocation>(65, proposal("x", "t"))), tooMany);

    const auto same =
        CommandRoute::proposals(std::vector<CommandInvocation>(64, proposal("x", "t")));
    ASSERT_EQ(same.kind(), CommandRoute::Case::invocation);

    const auto p1 = proposal("oslo", "first");
    const auto p2 = proposal("bergen", "second");
    auto p3 = proposal("oslo", "third");
    p3.assistantResponse = "again";
    const auto route = CommandRoute::proposals({p1, p2, p3});
    ASSERT_EQ(route.kind(), CommandRoute::Case::choices);
    EXPECT_EQ(*route.choicesValue(), (std::vector{p1, p2}));

    auto revised = proposal("oslo", "revised");
    revised.command.revision = UUID::random();
    EXPECT_EQ(CommandRoute::proposals({p1, revised}).choicesValue()->size(), 2u);

    std::vector<CommandInvocation> distinct;
    for (int i = 0; i < 64; ++i) {
        distinct.push_back(proposal(std::to_string(i), "t"));
    }
    EXPECT_EQ(CommandRoute::proposals(distinct).choicesValue()->size(), 64u);

    const auto clarification = CommandRoute::clarification("Which city?");
    EXPECT_EQ(clarification.clarificationValue()->assistantResponse, "Which city?");
}

TEST(CommandMessageTest, ConversationText) {
    using Role = CommandMessage::Role;
    EXPECT_EQ(commandTranscript({}), "");
    EXPECT_EQ(commandTranscript({{Role::user, "weather", std::nullopt}}), "weather");
    EXPECT_EQ(commandTranscript({{Role::user, "weather", std::nullopt},
                                 {Role::assistant, "Which city?", "pending review"}}),
              "user: weather\nassistant: Which city?");
    EXPECT_EQ(fromRawValue<CommandMessage::Role>("assistant"), Role::assistant);
    EXPECT_EQ(fromRawValue<CommandMessage::Role>("User"), std::nullopt);
}

TEST(CommandRunTest, JSONForms) {
    auto invocation = proposal("oslo", "weather in oslo");
    invocation.diagnostics = CommandModelDiagnostics(
        "MiniCPM5-2B (reasoning)", "<think>plan</think>\ncall",
        "vell.minicpm5-2b-mlx-4bit.reasoning", std::nullopt,
        CommandGenerationDiagnostics(CommandGenerationDiagnostics::ReasoningStatus::complete,
                                     "plan", "call", std::string("weather(query: oslo)")));
    CommandRun run(invocation, CommandRun::Status::running, "");
    EXPECT_EQ(run.id(), invocation.id);
    EXPECT_FALSE(tree(run).contains("durationSeconds"));
    EXPECT_EQ(roundTrip(run), run);
    run.status = CommandRun::Status::succeeded;
    run.durationSeconds = 0.25;
    EXPECT_EQ(roundTrip(run), run);

    const auto json = tree(run);
    EXPECT_EQ(decodeJSON<CommandRun>(with(json, "durationSeconds", nullptr)).durationSeconds,
              std::nullopt);
    EXPECT_TRUE(failsToDecode<CommandRun>(with(json, "status", "Succeeded"), K::dataCorrupted));
    EXPECT_EQ(decodeJSON<CommandRun>(with(json, "extra", 1)), run);
    EXPECT_TRUE(failsToDecode<CommandRun>(without(json, "detail"), K::keyNotFound));

    const auto invocationJSON = tree(invocation);
    EXPECT_TRUE(
        failsToDecode<CommandInvocation>(without(invocationJSON, "arguments"), K::keyNotFound));
    EXPECT_TRUE(
        decodeJSON<CommandInvocation>(with(invocationJSON, "arguments", nlohmann::json::object()))
            .arguments.empty());
    // A run of a routing that chose nothing holds a placeholder with an empty script; it still
    // reads and writes.
    const CommandRun failed(CommandInvocation::routingFailure("x", std::nullopt, std::nullopt),
                            CommandRun::Status::failed, "No command.");
    EXPECT_EQ(roundTrip(failed), failed);
}

TEST(CommandModelDiagnosticsTest, DerivedTexts) {
    using Status = CommandGenerationDiagnostics::ReasoningStatus;
    const auto raw = [](std::string text, std::optional<std::string> modelID = std::nullopt) {
        return CommandModelDiagnostics("m", text, std::move(modelID), std::nullopt, std::nullopt);
    };
    const auto split = raw("<think>plan</think>\nweather()");
    EXPECT_EQ(split.reasoning(), "plan");
    EXPECT_EQ(split.toolCall(), "weather()");
    EXPECT_EQ(split.unclassifiedResponse(), "\nweather()");
    EXPECT_EQ(split.displayedToolCall(), "Not recorded separately");

    const auto unclosed = raw("<think>plan and more");
    EXPECT_EQ(unclosed.reasoning(), std::nullopt);
    EXPECT_EQ(unclosed.toolCall(), "<think>plan and more");
    EXPECT_EQ(unclosed.unclassifiedResponse(), "<think>plan and more");

    const auto endsClosed = raw("<think>plan</think>");
    EXPECT_EQ(endsClosed.unclassifiedResponse(), std::nullopt);
    EXPECT_EQ(endsClosed.toolCall(), "");
    EXPECT_EQ(endsClosed.displayedToolCall(), "Not recorded separately");

    const auto apple = raw("open(x)", "vell.apple-system-language-model");
    EXPECT_EQ(apple.reasoningUnavailableReason(), "Apple does not expose reasoning.");
    EXPECT_EQ(apple.reasoning(), std::nullopt);
    EXPECT_EQ(apple.unclassifiedResponse(), std::nullopt);
    EXPECT_EQ(apple.displayedToolCall(), "open(x)");

    const CommandModelDiagnostics emptyCall(
        "m", "r", std::nullopt, std::nullopt,
        CommandGenerationDiagnostics(Status::interrupted, "", "answer", std::string()));
    EXPECT_EQ(emptyCall.displayedToolCall(), "None produced");
    EXPECT_EQ(emptyCall.unclassifiedResponse(), std::nullopt);
    EXPECT_EQ(emptyCall.reasoningTitle(), "Model reasoning (interrupted)");
    EXPECT_EQ(split.reasoningTitle(), "Model reasoning");

    const std::string long70k(70000, 'r');
    EXPECT_EQ(raw(long70k).rawResponse().size(), 65536u);
    const auto read = decodeJSON<CommandModelDiagnostics>(
        nlohmann::json{{"model", "m"}, {"rawResponse", long70k}}.dump());
    EXPECT_EQ(read.rawResponse().size(), 70000u);
    EXPECT_EQ(tree(raw("x")).size(), 2u);
    EXPECT_TRUE(failsToDecode<CommandGenerationDiagnostics>(
        R"({"reasoningStatus":"done","reasoning":"","response":""})", K::dataCorrupted));
}

TEST(CommandLanguageModelTest, Choices) {
    namespace m = command_language_model;
    using M = CommandLanguageModel;
    EXPECT_EQ(m::fromRawValue("vell.minicpm5-2b-mlx-4bit.reasoning"), M::miniCPMReasoning);
    EXPECT_EQ(m::fromRawValue("VELL.MINICPM5-2B-MLX-4BIT.REASONING"), std::nullopt);
    EXPECT_EQ(m::modelID(M::miniCPMReasoning), CommandModelIDs::miniCPM5MLX4Bit);
    EXPECT_EQ(m::strength(M::liquid), std::nullopt);
    EXPECT_EQ(m::selectableCases.size(), 3u);
    const struct {
        M model;
        bool miniCPM, reasoning;
        const char* title;
    } cases[] = {
        {M::miniCPM, true, false, "MiniCPM5-2B (no reasoning)"},
        {M::miniCPMReasoning, true, true, "MiniCPM5-2B (reasoning)"},
        {M::liquid, false, true, "LFM2.5-2.6B (reasoning)"},
        {M::apple, false, false, "Apple Intelligence"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m::usesMiniCPM(c.model), c.miniCPM);
        EXPECT_EQ(m::reasoningEnabled(c.model), c.reasoning);
        EXPECT_EQ(m::title(c.model), c.title);
        EXPECT_EQ(m::fromRawValue(m::rawValue(c.model)), c.model);
    }
    EXPECT_EQ(m::detail(M::apple),
              "Apple\u2019s on-device model. Managed by macOS. No separate download.");
}

} // namespace
} // namespace vell
