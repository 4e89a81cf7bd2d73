#include "ScriptToolFakes.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/Waiting.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

using Executor_ = AppleScriptCommandExecutor;

const std::string automation =
    "Allow Vell One to control the target app in System Settings → Privacy & Security → "
    "Automation.";
const std::string accessibility = "This script needs Accessibility access. Enable Vell One in "
                                  "System Settings → Privacy & Security → Accessibility.";
const std::string failed = "The script failed. Check the target app before trying again.";
const std::string stopped = "Execution stopped. The action may have partially completed; check "
                            "the target app before trying again.";

CommandDefinition command(std::string script, bool query = true,
                          std::vector<CommandParameter> parameters = {}) {
    return CommandDefinition{.id = UUID::random(),
                             .revision = UUID::random(),
                             .name = "Greet",
                             .aliases = {},
                             .usesQueryInput = query,
                             .description = "Says hello.",
                             .parameters = std::move(parameters),
                             .script = std::move(script),
                             .isEnabled = true,
                             .updatedAt = Date(0)};
}

CommandInvocation invocation(CommandDefinition definition, CommandArguments arguments = {}) {
    return CommandInvocation{.id = UUID::random(),
                             .command = std::move(definition),
                             .arguments = std::move(arguments),
                             .transcript = "",
                             .createdAt = Date(0)};
}

// The output, or the failure's message.
template <class T> std::string outcome(Task<T> task) {
    auto handle = spawn(blockingWorkPool(), std::move(task));
    EXPECT_TRUE(testing::finishes(handle));
    try {
        if constexpr (std::is_void_v<T>) {
            handle.result();
            return "ok";
        } else {
            return handle.result();
        }
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(AppleScriptReadableError, CleansToolErrors) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"/tmp/vell-command-X/command.applescript:130:145: execution error: The variable x is "
         "not defined. (-2753)",
         "The variable x is not defined."},
        {"/tmp/vell-command-X/command.applescript:40:52: syntax error: Expected end of line but "
         "found identifier. (-2741)",
         "Expected end of line but found identifier."},
        {"/a/command.applescript:7: error: Nope\n", "Nope"},
        {"/tmp/vell-command-X/command.applescript:130:145: execution error: (-2753)", failed},
        {"can't open /tmp/vell-command-X/command.applescript", failed},
        {"  \n", failed},
        {"AppleScript is not available on this system.",
         "AppleScript is not available on this system."},
        {std::string(2000, 'w'), std::string(600, 'w')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Executor_::readableError(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(Executor_::wrapper.size(), 488u);
}

TEST(AppleScriptCommandExecutorTest, RunsBehindTheWrapperWithAnArgumentsFile) {
    testing::ScriptToolFakes fakes;
    auto executor = fakes.executor();
    EXPECT_EQ(outcome(executor->execute(invocation(command("on runCommand(query)\nend runCommand"),
                                                   {{"query", CommandValue::string("hello")}}))),
              "done");
    EXPECT_EQ(nlohmann::json::parse(fakes.file("last.json")), (nlohmann::json{{"query", "hello"}}));
    std::string expected = Executor_::wrapper;
    expected.replace(expected.find("return my runCommand(params)"), 28,
                     "return my runCommand((my argumentValue(params, \"query\")) as text)");
    EXPECT_EQ(fakes.file("last.applescript"), expected + "\non runCommand(query)\nend runCommand");

    // Declared inputs: one key per resolved argument, defaults filled in; the wrapper unchanged.
    CommandParameter count{.id = UUID::random(),
                           .name = "count",
                           .label = std::nullopt,
                           .description = "",
                           .kind = CommandParameter::Kind::integer,
                           .required = false,
                           .choices = {},
                           .minimum = std::nullopt,
                           .maximum = std::nullopt,
                           .defaultValue = CommandValue::number(2)};
    CommandParameter loud = count;
    loud.id = UUID::random();
    loud.name = "loud";
    loud.kind = CommandParameter::Kind::boolean;
    loud.defaultValue = std::nullopt;
    EXPECT_EQ(outcome(executor->execute(invocation(command("script", false, {count, loud}),
                                                   {{"loud", CommandValue::boolean(true)}}))),
              "done");
    EXPECT_EQ(nlohmann::json::parse(fakes.file("last.json")),
              (nlohmann::json{{"count", 2}, {"loud", true}}));
    EXPECT_EQ(fakes.file("last.applescript"), Executor_::wrapper + "\nscript");
    EXPECT_EQ(outcome(executor->execute(invocation(command("script", false)))), "done");
    EXPECT_EQ(fakes.file("last.json"), "{}");

    EXPECT_EQ(outcome(executor->execute(invocation(command("BIG")))), std::string(4096, 'y'));
    EXPECT_EQ(outcome(executor->execute(invocation(command("MODE")))), "700");
    EXPECT_FALSE(fakes.runFoldersLeft());
}

TEST(AppleScriptCommandExecutorTest, RunFoldersGoToThePrivateRuntimeFolder) {
    testing::ScriptToolFakes fakes;
    testing::TemporaryFolder runtime;
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    auto executor = fakes.executorInTheDefaultFolder();
    EXPECT_EQ(outcome(executor->execute(invocation(command("script")))), "done");
    previous ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    const auto folder = std::filesystem::path(testing::trimmedLine(fakes.file("folders")));
    EXPECT_EQ(folder.parent_path(), runtime.path());
    EXPECT_EQ(folder.filename().string().rfind("vell-command-", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(runtime.path()));
}

TEST(AppleScriptCommandExecutorTest, FailuresReachTheCallerAsReadableMessages) {
    testing::ScriptToolFakes fakes;
    auto executor = fakes.executor();
    const struct {
        std::string error;
        std::string expected;
    } cases[] = {
        {"/x/command.applescript:130:145: execution error: The variable x is not defined. "
         "(-2753)",
         "The variable x is not defined."},
        {"/x/command.applescript:1:2: execution error: Not authorized to send Apple events to "
         "Finder. (-1743)",
         automation},
        {"execution error: osascript is not allowed assistive access. (-1719)", accessibility},
        {"System Events got an error: (-1719)", accessibility},
        {"", "AppleScript is unavailable."},
    };
    for (const auto& c : cases) {
        fakes.setError(c.error);
        EXPECT_EQ(outcome(executor->execute(invocation(command("FAIL")))), c.expected) << c.error;
    }

    const auto foldersBefore = fakes.file("folders");
    auto disabled = command("script");
    disabled.isEnabled = false;
    EXPECT_EQ(outcome(executor->execute(invocation(disabled))), "This command is disabled.");
    EXPECT_EQ(fakes.file("folders"), foldersBefore) << "no run folder for a disabled command";
    EXPECT_EQ(outcome(executor->validate("say \"hi\"")), "ok");
    EXPECT_EQ(outcome(executor->validate("a syntax slip")),
              "Expected end of line but found identifier.");
    EXPECT_FALSE(fakes.runFoldersLeft());
}

TEST(AppleScriptCommandExecutorTest, TimeOutsAndCancellationRemoveTheRunFolder) {
    testing::ScriptToolFakes fakes;
    EXPECT_EQ(outcome(fakes.executor(0.2)->execute(invocation(command("HANG")))),
              "AppleScript took too long.");
    EXPECT_FALSE(fakes.runFoldersLeft());

    auto executor = fakes.executor();
    auto handle = spawn(blockingWorkPool(), executor->execute(invocation(command("HANG"))));
    ASSERT_TRUE(testing::eventually([&] { return fakes.runFoldersLeft(); }));
    ASSERT_TRUE(testing::eventually([&] { return !fakes.file("folders").empty(); }));
    handle.cancel();
    ASSERT_TRUE(testing::finishes(handle));
    try {
        handle.result();
        ADD_FAILURE() << "ran to its end";
    } catch (const CommandError& error) {
        EXPECT_EQ(error.message(), stopped);
    }
    EXPECT_FALSE(fakes.runFoldersLeft());

    // Two runs at once: each has its own folder and both complete.
    auto first = spawn(blockingWorkPool(), executor->execute(invocation(command("one"))));
    auto second = spawn(blockingWorkPool(), executor->execute(invocation(command("two"))));
    ASSERT_TRUE(testing::finishes(first));
    ASSERT_TRUE(testing::finishes(second));
    EXPECT_EQ(first.result(), "done");
    EXPECT_EQ(second.result(), "done");
    EXPECT_FALSE(fakes.runFoldersLeft());
}

TEST(AppleScriptCommandExecutorTest, WithoutScriptToolsNothingRuns) {
    testing::ScriptToolFakes fakes;
    fakes.tools = AppleScriptTools{.compiler = fakes.missing(), .runner = fakes.missing()};
    auto executor = fakes.executor();
    EXPECT_EQ(outcome(executor->validate("anything")),
              "AppleScript is not available on this system.");
    EXPECT_EQ(outcome(executor->execute(invocation(command("anything")))),
              "AppleScript is not available on this system.");
    EXPECT_FALSE(fakes.runFoldersLeft());
}

} // namespace
} // namespace vell
