#include "VellAutomation/Search/LauncherMetadataQuery.hpp"
#include "VellAutomation/Search/LauncherRecordReader.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/testing/FileSearch/FakeFileWalker.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Batches = std::vector<std::vector<std::string>>;

template <class T> void wait(Task<T> task) {
    auto handle = spawn(sharedThreadPool(), std::move(task));
    ASSERT_TRUE(testing::finishes(handle));
    handle.result();
}

TEST(LauncherRecordReaderTest, SplitsChunksIntoRecords) {
    const std::string nul(1, '\0');
    const struct {
        std::vector<std::string> chunks;
        Batches expected;
        const char* why;
    } cases[] = {
        {{"/a" + nul + "/b" + nul}, {{"/a", "/b"}}, "one chunk"},
        {{"/a", nul + "/", "b" + nul}, {{"/a"}, {"/b"}}, "split across chunks"},
        {{"/a" + nul + "/b"}, {{"/a"}, {"/b"}}, "the rest on finish"},
        {{}, {}, "no output"},
        {{"/a" + nul + nul}, {{"/a", ""}}, "an empty record"},
        {{"/caf\xC3" + nul}, {{"/caf\uFFFD"}}, "invalid UTF-8"},
        {{std::string(65536, 'x')}, {{std::string(65536, 'x')}}, "64 KiB unended is kept"},
    };
    for (const auto& c : cases) {
        auto batches = std::make_shared<Batches>();
        LauncherRecordReader reader(0, [batches](std::vector<std::string> records) -> Task<void> {
            batches->push_back(std::move(records));
            co_return;
        });
        for (const auto& chunk : c.chunks) {
            wait(reader.append(chunk));
        }
        wait(reader.finish());
        EXPECT_EQ(*batches, c.expected) << c.why;
    }

    auto batches = std::make_shared<Batches>();
    LauncherRecordReader reader(0, [batches](std::vector<std::string> records) -> Task<void> {
        batches->push_back(std::move(records));
        co_return;
    });
    auto handle = spawn(sharedThreadPool(), reader.append("/a" + nul + std::string(65537, 'x')));
    ASSERT_TRUE(testing::finishes(handle));
    try {
        handle.result();
        ADD_FAILURE() << "accepted an overlong record";
    } catch (const CommandError& error) {
        EXPECT_EQ(error.message(), "The search tool returned an invalid record.");
    }
    EXPECT_TRUE(batches->empty()) << "that chunk's complete records are not delivered";
}

TEST(LauncherSearchSlotsTest, TwoAtATimeInArrivalOrder) {
    LauncherSearchSlots slots(2);
    std::vector<OneShot<void>> gates(3);
    std::vector<TaskHandle<void>> runs;
    std::atomic<int> started = 0;
    std::atomic<int> firstStarted = -1; // which of them got a slot first
    for (int i = 0; i < 3; ++i) {
        runs.push_back(spawn(sharedThreadPool(), slots.run([&, i, gate = gates[i]]() -> Task<void> {
            int none = -1;
            firstStarted.compare_exchange_strong(none, i);
            ++started;
            co_await gate.value();
        })));
    }
    ASSERT_TRUE(testing::eventually([&] { return started == 2 && slots.waiting() == 1; }));
    // A fourth waiter cancelled while it waits leaves the queue without a slot.
    auto cancelled = spawn(sharedThreadPool(), slots.run([]() -> Task<void> { co_return; }));
    ASSERT_TRUE(testing::eventually([&] { return slots.waiting() == 2; }));
    cancelled.cancel();
    ASSERT_TRUE(testing::finishes(cancelled));
    EXPECT_THROW(cancelled.result(), CancellationError);
    EXPECT_EQ(slots.waiting(), 1u);
    EXPECT_EQ(slots.active(), 2);

    // The waiter starts when a holder gives its slot back.
    gates[firstStarted].resolve();
    ASSERT_TRUE(testing::eventually([&] { return started == 3; }));
    for (auto& gate : gates) {
        gate.resolve();
    }
    for (auto& run : runs) {
        ASSERT_TRUE(testing::finishes(run));
    }
    EXPECT_EQ(slots.active(), 0);
    EXPECT_EQ(slots.waiting(), 0u);
}

TEST(LauncherMetadataQueryTest, MatchesEveryWordOfTheQuery) {
    const struct {
        const char* name;
        const char* query;
        bool matches;
    } cases[] = {
        {"Quarterly Report.pdf", "report", true},
        {"Quarterly Report.pdf", "REPORT quarter", true},
        {"Résumé 2024.docx", "resume", true},
        {"Ｒｅｐｏｒｔ.txt", "report", true},
        {"Quarterly Report.pdf", "report annual", false},
        {"notes.md", "", false},
        {"a*b.txt", "*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            LauncherMetadataQuery::nameMatches(c.name, LauncherMetadataQuery::queryWords(c.query)),
            c.matches)
            << c.name << " / " << c.query;
    }

    platform::testing::FakeFileWalker walker({"/home/ada/Report.pdf", "/home/ada/notes.md",
                                              "/home/ada/x/report-2.txt", "/home/bob/report"});
    LauncherMetadataQuery query(walker);
    auto batches = std::make_shared<Batches>();
    wait(
        query.paths("report", "/home/ada", [batches](std::vector<std::string> paths) -> Task<void> {
            batches->push_back(std::move(paths));
            co_return;
        }));
    EXPECT_EQ(*batches, (Batches{{"/home/ada/Report.pdf", "/home/ada/x/report-2.txt"}}));
    EXPECT_EQ(LauncherMetadataQuery::slots().active(), 0) << "the slot was given back";
}

} // namespace
} // namespace vell
