#include "CommandTestSupport.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Commands/CommandRoute.hpp"
#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMLXLanguage/Commands/CommandLanguageModelEngine.hpp"
#include "VellMLXLanguage/Commands/CommandPrompt.hpp"
#include "VellMLXLanguage/Commands/CommandToolSchema.hpp"
#include "VellMLXLanguage/testing/TinyLanguageModel.hpp"
#include "VellMLXRuntime/testing/TestRuntime.hpp"
#include "VellPlatform/testing/Memory/FakePhysicalMemory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

namespace cp = command_prompt;
using Role = CommandMessage::Role;
using Tokens = std::vector<std::int32_t>;

std::string errorOf(const std::function<void()>& run) {
    try {
        run();
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(CommandPrompt, ConversationRules) {
    const CommandMessage user{Role::user, "open mail", std::nullopt};
    const CommandMessage assistant{Role::assistant, "Which folder?", std::nullopt};
    const std::string invalid = "The command conversation has invalid message roles.";
    const struct {
        std::vector<CommandMessage> messages;
        std::string error;
    } cases[] = {
        {{user}, ""},
        {{user, assistant, user}, ""},
        {{}, invalid},
        {{user, assistant}, invalid},
        {{assistant, user}, invalid},
        {{user, user}, invalid},
        {{CommandMessage{Role::user, "", std::nullopt}}, invalid},
        {{CommandMessage{Role::user, " ", std::nullopt}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { cp::validateMessages(c.messages); }), c.error);
    }
}

TEST(CommandPrompt, ChatMessages) {
    const std::vector<CommandMessage> messages = {
        {Role::user, "open mail", std::nullopt},
        {Role::assistant, "<think>hm</think>Which folder?", std::string("Archive 3 mails")},
        {Role::user, "inbox", std::nullopt},
        {Role::assistant, "Sure", std::string("")},
        {Role::user, "go", std::nullopt},
    };
    const auto expected = nlohmann::json::parse(R"([
      {"role": "system", "content": "SYS"},
      {"role": "user", "content": "open mail"},
      {"role": "assistant", "content": "Which folder?", "reasoning_content": "hm"},
      {"role": "user", "content": "Current unexecuted review in the app: Archive 3 mails\nUser reply: inbox"},
      {"role": "assistant", "content": "Sure"},
      {"role": "user", "content": "Current unexecuted review in the app: \nUser reply: go"}
    ])");
    EXPECT_EQ(cp::chatMessages(messages, "SYS"), expected);
}

TEST(CommandPrompt, PrefixArithmetic) {
    const Tokens t = {1, 2, 3, 4};
    EXPECT_EQ(cp::conversationPrefixCount(t, {1, 2, 3, 9}), 2u);
    EXPECT_EQ(cp::conversationPrefixCount(t, {1, 9}), 0u);
    EXPECT_EQ(cp::conversationPrefixCount(t, {1, 2}), 1u);
    const Tokens whole = {1, 2, 3, 4}, longer = {1, 2, 3, 4, 5}, other = {1, 3}, shortOne = {1, 2};
    EXPECT_EQ(cp::reusablePrefixIndex(t, {&whole, &longer, &other, &shortOne}), 3u);
    EXPECT_EQ(cp::reusablePrefixIndex(t, {&whole, &other}), std::nullopt);

    const std::string full =
        "This conversation has filled the command model\u2019s context window. "
        "Start a new command.";
    const struct {
        std::int64_t window, count;
        std::string error;
    } cases[] = {
        {2048, 0, "The command model has an invalid context window."},
        {2049, 1, ""},
        {2049, 2, full},
        {4096, -1, full},
        {4096, 2048, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { CommandContextBudget{c.window}.validate(c.count); }), c.error);
    }
}

class CommandEngineTest : public ::testing::Test {
protected:
    CommandEngineTest() {
        testing::writeTinyLanguageModel(folder.path(), {2, 320, true});
        testing::writeTinyToolTokenizer(folder.path());
    }
    ~CommandEngineTest() override { blockingWait(residency.shutdown()); }

    std::shared_ptr<CommandLanguageModelEngine> engine(CommandLanguageModelEngine::Model model) {
        return CommandLanguageModelEngine::make(folder.path(), model, residency, runtime);
    }

    testing::TemporaryFolder folder;
    ManualClock clock;
    LanguageModelResidency residency{sharedThreadPool(), clock, 90};
    testing::CountingBufferCache cache;
    platform::testing::FakePhysicalMemory memory{std::uint64_t{16} << 30};
    MLXRuntimeCoordinator runtime{sharedThreadPool(), cache, memory};
    testing::RuntimeDrain drain{runtime};
};

// The catalog prefix is the probes' shared start, and continuing from a copy of its cache gives
// the logits of a whole pass.
TEST_F(CommandEngineTest, CatalogPrefixIsTheSharedStartAndReusable) {
    const auto container =
        LanguageModelContainer::load(folder.path(), LocalLanguageTokenizerLoader());
    const std::vector<CommandDefinition> commands = {testing::command("open mail")};
    container->perform([&](const LanguageModelContainer::Context& context) {
        const auto prefix = cp::catalogPrefix(context, commands, "SYS", false, {4096});
        const auto render = [&](const std::string& content) {
            return context.tokenizer.applyChatTemplate(
                nlohmann::json::array({{{"role", "system"}, {"content", "SYS"}},
                                       {{"role", "user"}, {"content", content}}}),
                CommandToolSchema::tools(commands), cp::templateContext(false));
        };
        const Tokens a = render("VellBoundaryA");
        ASSERT_EQ(prefix->tokens.size(), cp::commonPrefixLength(a, render("ZebraBoundaryB")) - 1);
        EXPECT_EQ(prefix->cache.length, static_cast<std::int64_t>(prefix->tokens.size()));
        EXPECT_TRUE(std::equal(prefix->tokens.begin(), prefix->tokens.end(), a.begin()));

        LanguageModelCache copy = prefix->cache;
        const auto continued = context.model.forward(
            Tokens(a.begin() + static_cast<std::ptrdiff_t>(prefix->tokens.size()), a.end()), copy);
        LanguageModelCache fresh = context.model.makeCache();
        const auto whole = context.model.forward(a, fresh);
        for (std::size_t i = 0; i < whole.size(); ++i) {
            ASSERT_NEAR(continued[i], whole[i], 1e-3f) << i;
        }
        EXPECT_EQ(prefix->cache.length, static_cast<std::int64_t>(prefix->tokens.size()));
    });
}

TEST_F(CommandEngineTest, PreparationRefusesEmptyAndOverfullCatalogs) {
    const auto routing = engine(CommandLanguageModelEngine::Model::miniCPM);
    std::vector<CommandDefinition> many;
    for (int i = 0; i < 65; ++i) {
        many.push_back(testing::command("command " + std::string(1, char('a' + i % 26)) +
                                        std::string(1, char('a' + i / 26))));
    }
    const std::string refused = "Add and enable a command first.";
    EXPECT_EQ(errorOf([&] { blockingWait(routing->prepare({testing::command("x", {}, false)})); }),
              refused);
    EXPECT_EQ(errorOf([&] { blockingWait(routing->prepare(many)); }), refused);
    // 64 are counted in; with one token per byte their tool list outgrows the catalog limit.
    many.pop_back();
    EXPECT_EQ(errorOf([&] { blockingWait(routing->prepare(many)); }),
              "The command catalog is too long. Shorten descriptions or disable unused commands.");
    many.resize(2);
    EXPECT_EQ(errorOf([&] { blockingWait(routing->prepare(many)); }), "");
}

// A random model answers something: the route is whatever the adapter makes of it, and a
// rejection carries the model's output in its diagnostics.
TEST_F(CommandEngineTest, RoutesThroughTheAdapterAndRecordsTheOutput) {
    for (const auto model :
         {CommandLanguageModelEngine::Model::miniCPM, CommandLanguageModelEngine::Model::liquid}) {
        const auto routing = engine(model);
        const std::vector<CommandDefinition> commands = {testing::command("open mail"),
                                                         testing::command("stop")};
        try {
            const CommandRoute route = blockingWait(routing->route("open my mail", commands));
            if (const auto* invocation = route.invocationValue()) {
                ASSERT_TRUE(invocation->diagnostics.has_value());
                EXPECT_EQ(invocation->diagnostics->model(),
                          CommandLanguageModelEngine::title(model));
            }
        } catch (const CommandRoutingFailure& failure) {
            EXPECT_EQ(failure.diagnostics().modelID(),
                      CommandLanguageModelEngine::identifier(model));
            EXPECT_FALSE(failure.diagnostics().generation()->toolCall().has_value());
        }
        blockingWait(routing->releaseResources());
    }
    EXPECT_GE(cache.clears.load(), 2);
}

TEST(CommandEngineDiagnostics, SplitsReasoning) {
    using Model = CommandLanguageModelEngine::Model;
    using Status = CommandGenerationDiagnostics::ReasoningStatus;
    const struct {
        std::string output;
        Model model;
        Status status;
        std::string reasoning, response;
    } cases[] = {
        {"<think> plan </think>\n<function name=\"x\"></function>", Model::miniCPM,
         Status::complete, "plan", "<function name=\"x\"></function>"},
        {"<think> still thinking", Model::liquid, Status::interrupted, "still thinking", ""},
        {"half a thought", Model::miniCPMReasoning, Status::interrupted, "half a thought", ""},
        {" Which folder? ", Model::miniCPM, Status::notUsed, "", "Which folder?"},
    };
    for (const auto& c : cases) {
        const auto d = CommandLanguageModelEngine::diagnostics(c.output, c.model, true);
        EXPECT_EQ(d.rawResponse(), c.output);
        EXPECT_EQ(d.generation()->reasoningStatus(), c.status) << c.output;
        EXPECT_EQ(d.generation()->reasoning(), c.reasoning);
        EXPECT_EQ(d.generation()->response(), c.response);
        EXPECT_EQ(d.generation()->toolCall(), c.response);
    }
}

} // namespace
} // namespace vell
