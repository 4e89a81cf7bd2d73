#include "VellCore/Protocols/HistoryStoring.hpp"

#include "VellCore/testing/InMemoryStore.hpp"
#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vell::testing {
namespace {

UUID id(const char* text) {
    return *UUID::parse(text);
}

DictationRecord record(UUID recordID, double createdAt, std::string text,
                       std::string modelID = "parakeet", double audioDuration = 1,
                       std::optional<std::int64_t> spokenWordCount = std::nullopt) {
    DictationRecord r;
    r.id = recordID;
    r.createdAt = Date(createdAt);
    r.finalTranscript = std::move(text);
    r.modelID = std::move(modelID);
    r.audioDuration = audioDuration;
    r.spokenWordCount = spokenWordCount;
    return r;
}

const UUID a = id("AAAAAAAA-0000-4000-8000-000000000001");
const UUID b = id("BBBBBBBB-0000-4000-8000-000000000002");
const UUID c = id("CCCCCCCC-0000-4000-8000-000000000003");
const UUID d = id("DDDDDDDD-0000-4000-8000-000000000004");

class HistoryDefaults : public ::testing::Test {
protected:
    void store(std::vector<DictationRecord> records) {
        for (auto& r : records) {
            run(pool, backing.append(std::move(r)));
        }
        backing.clearCalls();
    }
    std::vector<UUID> ids(const HistoryPage& page) {
        std::vector<UUID> out;
        for (const auto& r : page.records) {
            out.push_back(r.id);
        }
        return out;
    }

    ManualExecutor pool;
    InMemoryStore backing{pool};
    HistoryStoring& history = backing;
};

TEST_F(HistoryDefaults, PagesWalkNewestFirstWithEqualDatesByDescendingIdAndAStableTotal) {
    store({record(a, 100, "alpha"), record(b, 300, "beta"), record(c, 100, "gamma"),
           record(d, 200, "delta")});
    const HistoryPage first = run(pool, history.page("", std::nullopt, 2));
    EXPECT_EQ(ids(first), (std::vector<UUID>{b, d}));
    EXPECT_EQ(first.totalCount, 4);
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(*first.nextCursor, (HistoryPageCursor{Date(200), d, std::nullopt}));

    const HistoryPage second = run(pool, history.page("", first.nextCursor, 2));
    EXPECT_EQ(ids(second), (std::vector<UUID>{c, a})); // "CCCC..." > "AAAA..." at equal dates
    EXPECT_EQ(second.totalCount, 4);
    EXPECT_FALSE(second.nextCursor); // ends exactly at the last item

    // A cursor at the first of two equal dates continues with the second.
    const HistoryPage rest = run(pool, history.page("", HistoryPageCursor{Date(100), c, 7}, 5));
    EXPECT_EQ(ids(rest), (std::vector<UUID>{a}));
    EXPECT_EQ(backing.callCount("records"), 3u);
}

TEST_F(HistoryDefaults, ACursorWhoseRecordWasDeletedStillPositions) {
    store({record(a, 100, "alpha"), record(b, 300, "beta"), record(d, 200, "delta")});
    const HistoryPage first = run(pool, history.page("", std::nullopt, 1));
    run(pool, history.deleteRecord(b));
    const HistoryPage next = run(pool, history.page("", first.nextCursor, 1));
    EXPECT_EQ(ids(next), (std::vector<UUID>{d}));
    EXPECT_EQ(next.totalCount, 2);
    EXPECT_TRUE(next.nextCursor);
}

TEST_F(HistoryDefaults, MatchingSearchesTranscriptAndModelAndLimitsBelowOneTakeOne) {
    store({record(a, 100, "Meeting notes", "parakeet"), record(b, 200, "groceries", "qwen3-asr"),
           record(c, 300, "Résumé draft", "cohere")});
    struct Case {
        const char* query;
        std::int64_t limit;
        std::vector<UUID> page;
        std::int64_t total;
        bool more;
    };
    const Case cases[] = {
        {"  \n ", 10, {c, b, a}, 3, false},
        {" NOTES ", 10, {a}, 1, false},
        {"QWEN", 10, {b}, 1, false},
        {"resume", 10, {}, 0, false}, // accents are significant
        {"e", 0, {c}, 3, true},
        {"e", -3, {c}, 3, true},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.query);
        const HistoryPage page = run(pool, history.page(cs.query, std::nullopt, cs.limit));
        EXPECT_EQ(ids(page), cs.page);
        EXPECT_EQ(page.totalCount, cs.total);
        EXPECT_EQ(page.nextCursor.has_value(), cs.more);
    }
}

TEST_F(HistoryDefaults, RowPagesCarryTheRecordsPageAsRows) {
    store({record(a, 100, "one two three", "m", -2.0), record(b, 200, "four", "m", 3.0, 0)});
    const HistoryRowPage rows = run(pool, history.rowPage("", std::nullopt, 1));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0].id, b);
    EXPECT_EQ(rows.rows[0].wordCount, 0); // the spoken count wins
    EXPECT_EQ(rows.totalCount, std::optional<std::int64_t>(2));
    EXPECT_EQ(rows.nextCursor, (HistoryPageCursor{Date(200), b, std::nullopt}));
    const HistoryRowPage last = run(pool, history.rowPage("", rows.nextCursor, 1));
    ASSERT_EQ(last.rows.size(), 1u);
    EXPECT_EQ(last.rows[0].wordCount, 3);
    EXPECT_EQ(last.rows[0].audioDuration, -2.0); // kept as it is
    EXPECT_EQ(last.totalCount, std::optional<std::int64_t>(2));
    EXPECT_FALSE(last.nextCursor);
}

TEST_F(HistoryDefaults, LookupFindsTheFirstMatchOrNothing) {
    store({record(a, 100, "alpha"), record(b, 200, "beta")});
    const auto found = run(pool, history.record(b));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->finalTranscript, "beta");
    EXPECT_FALSE(run(pool, history.record(c)));
}

TEST_F(HistoryDefaults, ErrorsOfTheFullListReachTheCallerUnchanged) {
    store({record(a, 100, "alpha")});
    backing.failNext("records", injected("disk gone"));
    try {
        run(pool, history.rowPage("", std::nullopt, 5));
        FAIL() << "expected the store's error";
    } catch (const InjectedError& error) {
        EXPECT_STREQ(error.what(), "disk gone");
    }
}

TEST_F(HistoryDefaults, StatisticsGroupByCalendarDay) {
    const Calendar berlin = *Calendar::inTimeZone("Europe/Berlin");
    // 2025-03-03 23:55 and 2025-03-04 00:05 in Berlin (UTC+1).
    const double beforeMidnight = Date::fromUnixTime(1741042500).timeIntervalSinceReferenceDate();
    const double afterMidnight = beforeMidnight + 600;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    store({record(a, beforeMidnight, "one two", "m", 30.0),
           record(b, afterMidnight, "three words here", "m", -5.0),
           record(c, afterMidnight + 60, "x", "m", nan, 4),
           record(d, beforeMidnight - 86400 * 3, "long ago", "m", 10.0)});

    const Date since(beforeMidnight);
    const DictationStatistics stats = run(pool, history.statistics(berlin, since));
    ASSERT_EQ(stats.days.size(), 2u);
    EXPECT_EQ(stats.days[0], (DictationDayStatistics{berlin.startOfDay(since), 2, 1, 30.0}));
    EXPECT_EQ(stats.days[1],
              (DictationDayStatistics{berlin.startOfDay(Date(afterMidnight)), 3 + 4, 2, 0.0}));
    // The same instants are one day in a zone where both fall before midnight.
    const Calendar utc = *Calendar::inTimeZone("UTC");
    EXPECT_EQ(run(pool, history.statistics(utc, since)).days.size(), 1u);
    // Nothing at or after `since`.
    EXPECT_TRUE(run(pool, history.statistics(berlin, Date(afterMidnight + 61))).days.empty());
}

} // namespace
} // namespace vell::testing
