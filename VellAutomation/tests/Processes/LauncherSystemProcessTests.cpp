#include "../Support/FakeTools.hpp"
#include "VellAutomation/Processes/LauncherSystemProcess.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/Waiting.hpp"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>

namespace vell {
namespace {

// The outcome of a run: its text, or "error: " and the failure's message.
std::string outcome(TaskHandle<std::string> handle) {
    EXPECT_TRUE(testing::finishes(handle));
    try {
        return handle.result();
    } catch (const CancellationError&) {
        return "cancelled";
    } catch (const std::exception& error) {
        return std::string("error: ") + error.what();
    }
}

std::string runTool(const std::string& path, std::optional<double> timeout = std::nullopt) {
    return outcome(
        spawn(blockingWorkPool(), LauncherSystemProcess::run(path, {}, timeout, "Tool", 4096)));
}

TEST(LauncherSystemProcessTest, OutputsAndExitStatuses) {
    testing::FakeTools tools;
    const std::string longError(2500, 'e');
    const struct {
        std::string body;
        std::string expected;
    } cases[] = {
        {"exit 0", ""},
        {"printf 'hi\\n'", "hi\n"},
        {"printf 'a'; printf 'b' >&2; exit 0", "a"},
        {"exit 1", "error: Tool is unavailable."},
        {"echo 'bad thing' >&2; exit 1", "error: bad thing\n"},
        {"printf '" + longError + "' >&2; exit 3", "error: " + longError.substr(0, 2000)},
        {"kill -9 $$", "error: Tool is unavailable."},
        // 4,095 bytes, then a two-byte character cut at the limit.
        {"head -c 4095 /dev/zero | tr '\\0' x; printf '\\303\\251 and more'; head -c 100000 "
         "/dev/zero",
         std::string(4095, 'x') + "\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(runTool(tools.write("tool", c.body)), c.expected) << c.body;
    }
    EXPECT_EQ(runTool(tools.missing()), "error: Tool is not available on this system.");
    // Arguments reach the tool unchanged, one by one: no shell between.
    const auto echo = tools.write("echo", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    EXPECT_EQ(outcome(spawn(blockingWorkPool(),
                            LauncherSystemProcess::run(echo, {"a b", "'c'", "$HOME", ""},
                                                       std::nullopt, "Tool", 4096))),
              "[a b]['c'][$HOME][]");
}

TEST(LauncherSystemProcessTest, StreamDeliversEveryChunkInOrder) {
    testing::FakeTools tools;
    const auto path = tools.write("tool", "seq 1 20000");
    auto received = std::make_shared<std::string>();
    LauncherSystemProcess::Receive receive = [received](std::string chunk) -> Task<void> {
        received->append(chunk);
        co_return;
    };
    auto handle = spawn(blockingWorkPool(),
                        LauncherSystemProcess::stream(path, {}, std::nullopt, "Tool", receive));
    ASSERT_TRUE(testing::finishes(handle));
    handle.result();
    std::string expected;
    for (int i = 1; i <= 20000; ++i) {
        expected += std::to_string(i) + "\n";
    }
    EXPECT_EQ(*received, expected);

    // A receiver that fails stops the tool and passes its error on.
    LauncherSystemProcess::Receive failing = [](std::string) -> Task<void> {
        throw CommandError::invalid("full");
        co_return;
    };
    const auto endless = tools.write("endless", "exec yes");
    auto refused = spawn(blockingWorkPool(),
                         LauncherSystemProcess::stream(endless, {}, std::nullopt, "Tool", failing));
    ASSERT_TRUE(testing::finishes(refused));
    EXPECT_THROW(refused.result(), CommandError);
}

// The tool writes its process id, so the test can see that it was stopped; 0 until written
// (the shell creates the file before it writes the number).
pid_t writtenPid(const std::filesystem::path& pidFile) {
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    return pid;
}

bool processGone(const std::filesystem::path& pidFile) {
    const pid_t pid = writtenPid(pidFile);
    return pid > 0 && ::kill(pid, 0) != 0;
}

TEST(LauncherSystemProcessTest, TimeOutsAndCancellationStopTheTool) {
    testing::FakeTools tools;
    const auto pidFile = tools.folder() / "pid";
    const struct {
        std::string body;
        const char* why;
    } tools_[] = {
        {"echo $$ > '" + pidFile.string() + "'; exec sleep 30", "a tool that sleeps"},
        {"trap '' TERM; echo $$ > '" + pidFile.string() + "'; while :; do sleep 0.05; done",
         "a tool that ignores the terminate request"},
    };
    for (const auto& t : tools_) {
        std::filesystem::remove(pidFile);
        const auto path = tools.write("tool", t.body);
        EXPECT_EQ(runTool(path, 0.2), "error: Tool took too long.") << t.why;
        EXPECT_TRUE(processGone(pidFile)) << t.why;

        std::filesystem::remove(pidFile);
        auto handle = spawn(blockingWorkPool(),
                            LauncherSystemProcess::run(path, {}, std::nullopt, "Tool", 4096));
        ASSERT_TRUE(testing::eventually([&] { return writtenPid(pidFile) > 0; }));
        handle.cancel();
        EXPECT_EQ(outcome(handle), "cancelled") << t.why;
        EXPECT_TRUE(processGone(pidFile)) << t.why;
    }
    // Cancelled before it starts: no tool at all.
    std::filesystem::remove(pidFile);
    auto early =
        spawn(blockingWorkPool(), LauncherSystemProcess::run(tools.write("tool", tools_[0].body),
                                                             {}, std::nullopt, "Tool", 4096));
    early.cancel();
    EXPECT_EQ(outcome(early), "cancelled");
}

} // namespace
} // namespace vell
