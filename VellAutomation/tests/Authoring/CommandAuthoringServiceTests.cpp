#include "VellAutomation/Authoring/CommandAuthoringService.hpp"
#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/InMemoryStore.hpp"
#include "VellCore/testing/Waiting.hpp"

#include <atomic>
#include <gtest/gtest.h>

namespace vell {
namespace {

// Refuses a script that contains "syntax" as a compiler would; with `cancelCaller`, cancels the
// task that asked once the script compiled.
class FakeCompiler final : public CommandExecuting {
public:
    Executor& executor() override { return executor_; }
    Task<void> validate(std::string script) override {
        co_await resumeOn(executor_);
        ++compiled;
        if (script.find("syntax") != std::string::npos) {
            throw CommandError::invalid("Expected end of line but found identifier.");
        }
        if (cancelCaller) {
            currentCancellationToken().cancel();
        }
    }
    Task<std::string> execute(CommandInvocation) override { co_return ""; }

    std::atomic<int> compiled = 0;
    bool cancelCaller = false;

private:
    SerialExecutor executor_{sharedThreadPool()};
};

CommandDefinition definition(std::string name = "Say hello") {
    return CommandDefinition{.id = UUID::random(),
                             .revision = UUID::random(),
                             .name = std::move(name),
                             .aliases = {},
                             .usesQueryInput = true,
                             .description = "Greets.",
                             .parameters = {},
                             .script = "  on runCommand(query)\nend runCommand  ",
                             .isEnabled = true,
                             .updatedAt = Date(0)};
}

class CommandAuthoringServiceTest : public ::testing::Test {
protected:
    // The failure's code ("" for a CommandError, "cancelled", "ok" when none) and message.
    std::pair<std::string, std::string> outcome(Task<void> task) {
        auto handle = spawn(sharedThreadPool(), std::move(task));
        EXPECT_TRUE(testing::finishes(handle));
        try {
            handle.result();
            return {"ok", ""};
        } catch (const CommandAuthoringError& error) {
            return {error.code(), error.message()};
        } catch (const CancellationError&) {
            return {"cancelled", ""};
        } catch (const CommandError& error) {
            return {"", error.message()};
        }
    }
    std::vector<CommandDefinition> stored() {
        return blockingWait(spawn(sharedThreadPool(), store_.commands()));
    }
    static CommandStoring::AuthorizationCheck allowed(bool value) {
        return [value] { return value; };
    }

    SerialExecutor storeExecutor_{sharedThreadPool()};
    testing::InMemoryStore store_{storeExecutor_};
    FakeCompiler compiler_;
    CommandAuthoringService service_{store_, compiler_};
};

TEST_F(CommandAuthoringServiceTest, SavesTrimmedWithANewRevision) {
    auto draft = definition(" \n Say hello\t");
    draft.description = "  Greets. \n";
    EXPECT_EQ(outcome(service_.save(draft, std::nullopt, allowed(true))).first, "ok");
    ASSERT_EQ(stored().size(), 1u);
    const auto saved = stored()[0];
    EXPECT_EQ(saved.name, "Say hello");
    EXPECT_EQ(saved.description, "Greets.");
    EXPECT_EQ(saved.script, draft.script) << "the script keeps its white space";
    EXPECT_NE(saved.revision, draft.revision);

    // Replacing against the current revision gives a revision new to both; a stale one refuses.
    auto edit = saved;
    edit.description = "Greets warmly.";
    EXPECT_EQ(outcome(service_.save(edit, saved.revision, allowed(true))).first, "ok");
    const auto replaced = stored()[0];
    EXPECT_NE(replaced.revision, saved.revision);
    EXPECT_NE(replaced.revision, edit.revision);
    EXPECT_EQ(outcome(service_.save(edit, saved.revision, allowed(true))).first,
              "revision_conflict");
    EXPECT_EQ(outcome(service_.save(replaced, std::nullopt, allowed(true))).first, "name_conflict");
    EXPECT_EQ(outcome(service_.remove(replaced.id, saved.revision, allowed(true))).first,
              "revision_conflict");
    EXPECT_EQ(outcome(service_.remove(replaced.id, replaced.revision, allowed(true))).first, "ok");
    EXPECT_EQ(outcome(service_.remove(replaced.id, replaced.revision, allowed(true))).first,
              "command_not_found");
    EXPECT_TRUE(stored().empty());
}

TEST_F(CommandAuthoringServiceTest, RefusalsStoreNothing) {
    auto broken = definition();
    broken.script = "a syntax slip";
    auto invalid = definition("?!");
    // Allowed by the service, refused a moment later inside the store's write.
    auto calls = std::make_shared<std::atomic<int>>(0);
    CommandStoring::AuthorizationCheck revoked = [calls] { return (*calls)++ == 0; };

    const struct {
        CommandDefinition definition;
        CommandStoring::AuthorizationCheck authorized;
        std::pair<std::string, std::string> expected;
    } cases[] = {
        {broken,
         allowed(true),
         {"script_compile_failed", "Expected end of line but found identifier."}},
        {invalid,
         allowed(true),
         {"", "Add a trigger phrase of at most 80 characters and an AppleScript of at most 64 "
              "KB."}},
        {definition(),
         allowed(false),
         {"command_access_disabled", "Command management is off in Vell Settings."}},
        {definition(),
         revoked,
         {"command_access_disabled", "Command management was turned off before the write."}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(service_.save(c.definition, std::nullopt, c.authorized)), c.expected);
    }
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(compiler_.compiled.load(), 3) << "the invalid definition never reached the compiler";

    store_.clearCalls();
    EXPECT_EQ(outcome(service_.remove(UUID::random(), UUID::random(), allowed(false))).first,
              "command_access_disabled");
    EXPECT_TRUE(store_.calls().empty()) << "refused before any store access";

    EXPECT_EQ(outcome(service_.validate(broken)).first, "script_compile_failed");
    EXPECT_EQ(outcome(service_.validate(definition())).first, "ok");
}

TEST_F(CommandAuthoringServiceTest, CancellationAfterCompilingStoresNothing) {
    compiler_.cancelCaller = true;
    EXPECT_EQ(outcome(service_.save(definition(), std::nullopt, allowed(true))).first, "cancelled");
    EXPECT_TRUE(stored().empty());
}

} // namespace
} // namespace vell
