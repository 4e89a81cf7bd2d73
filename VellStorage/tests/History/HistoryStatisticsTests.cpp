#include "VellStorage/tests/History/HistoryFixture.hpp"

#include "VellCore/Calendar/Calendar.hpp"

namespace vell::storage::testing {
namespace {

Calendar calendar(const char* zone) {
    return *Calendar::inTimeZone(zone);
}

// Seconds since 1970 of a UTC wall time in 2024.
double utc2024(int month, int day, int hour, int minute = 0, int second = 0) {
    static constexpr int daysBeforeMonth[] = {0,   31,  60,  91,  121, 152,
                                              182, 213, 244, 274, 305, 335};
    const double jan1 = 1704067200; // 2024-01-01T00:00:00Z
    return jan1 + (daysBeforeMonth[month - 1] + day - 1) * 86400.0 + hour * 3600.0 + minute * 60.0 +
           second;
}

DictationDayStatistics day(double start1970, std::int64_t words, std::int64_t sessions,
                           double seconds) {
    return {Date::fromUnixTime(start1970), words, sessions, seconds};
}

TEST_F(HistoryStoreTest, StatisticsSumEachDayOfTheGivenCalendarAndAgreeWithTheDefault) {
    struct Case {
        const char* name;
        const char* zone;
        std::vector<DictationRecord> records;
        double since;
        std::vector<DictationDayStatistics> days;
    };
    // 2024-03-05 23:59:59 and 2024-03-06 00:00:01 in Berlin (UTC+1): two days there, one in UTC.
    const double lateBerlin = utc2024(3, 5, 22, 59, 59);
    const double earlyBerlin = utc2024(3, 5, 23, 0, 1);
    // Berlin's clocks go forward on 2024-03-31 (a 23-hour day) and New York's on 2024-03-10.
    const Case cases[] = {
        {"midnight splits two days",
         "Europe/Berlin",
         {dictation(numberedID(1), lateBerlin, "one two", 4),
          dictation(numberedID(2), earlyBerlin, "three", 1.5)},
         0,
         {day(utc2024(3, 4, 23), 2, 1, 4), day(utc2024(3, 5, 23), 1, 1, 1.5)}},
        {"the same moments on one UTC day",
         "UTC",
         {dictation(numberedID(1), lateBerlin, "one two", 4),
          dictation(numberedID(2), earlyBerlin, "three", 1.5)},
         0,
         {day(utc2024(3, 5, 0), 3, 2, 5.5)}},
        {"a day the clocks change",
         "Europe/Berlin",
         {dictation(numberedID(1), utc2024(3, 30, 23, 30), "a", 1),
          dictation(numberedID(2), utc2024(3, 31, 21, 30), "b c", 2),
          dictation(numberedID(3), utc2024(3, 31, 22, 30), "d", 3)},
         0,
         {day(utc2024(3, 30, 23), 3, 2, 3), day(utc2024(3, 31, 22), 1, 1, 3)}},
        {"days come earliest first whatever the order of appending",
         "America/New_York",
         {dictation(numberedID(1), utc2024(3, 11, 12), "late", 1),
          dictation(numberedID(2), utc2024(3, 10, 12), "on the short day", 1),
          dictation(numberedID(3), utc2024(3, 9, 12), "early", 1)},
         0,
         {day(utc2024(3, 9, 5), 1, 1, 1), day(utc2024(3, 10, 5), 4, 1, 1),
          day(utc2024(3, 11, 4), 1, 1, 1)}},
        {"a negative duration counts as a dictation without audio",
         "UTC",
         {dictation(numberedID(1), utc2024(6, 1, 8), "x y", -1),
          dictation(numberedID(2), utc2024(6, 1, 9), "z", 2)},
         0,
         {day(utc2024(6, 1, 0), 3, 2, 2)}},
        {"records at the start time count, earlier ones do not",
         "UTC",
         {dictation(numberedID(1), utc2024(6, 1, 8), "before", 1),
          dictation(numberedID(2), utc2024(6, 2, 8), "at the start", 1),
          dictation(numberedID(3), utc2024(6, 3, 8), "after it", 1)},
         utc2024(6, 2, 8),
         {day(utc2024(6, 2, 0), 3, 1, 1), day(utc2024(6, 3, 0), 2, 1, 1)}},
        {"a start after every record",
         "UTC",
         {dictation(numberedID(1), utc2024(6, 1, 8), "x", 1)},
         utc2024(7, 1, 0),
         {}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file = folder / ("statistics" + std::to_string(round++)) / "vell.sqlite";
        auto store = open();
        appendAll(*store, c.records);
        const Date since = Date::fromUnixTime(c.since);
        const DictationStatistics statistics =
            blockingWait(store->statistics(calendar(c.zone), since));
        EXPECT_EQ(statistics.days, c.days);
        DefaultHistory defaults(*store);
        EXPECT_EQ(blockingWait(defaults.statistics(calendar(c.zone), since)), statistics);
    }
}

TEST_F(HistoryStoreTest, StatisticsReadTheColumnsNotThePayloads) {
    auto store = open();
    appendAll(*store, {dictation(numberedID(1), utc2024(6, 1, 8), "one two", 1)});
    EXPECT_EQ(blockingWait(store->rowPage("", std::nullopt, 10)).totalCount, 1);
    execute(*store, "UPDATE dictation_history SET payload = x'00'");
    const DictationStatistics statistics =
        blockingWait(store->statistics(calendar("UTC"), Date::fromUnixTime(0)));
    EXPECT_EQ(statistics.days, std::vector<DictationDayStatistics>{day(utc2024(6, 1, 0), 2, 1, 1)});
}

} // namespace
} // namespace vell::storage::testing
