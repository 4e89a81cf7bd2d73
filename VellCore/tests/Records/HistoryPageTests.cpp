#include "VellCore/Records/HistoryPage.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

const UUID recordID = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

DictationRecord record(std::string finalTranscript, std::optional<std::int64_t> spoken,
                       double audioDuration) {
    DictationRecord r;
    r.id = recordID;
    r.createdAt = Date(780000000);
    r.finalTranscript = std::move(finalTranscript);
    r.spokenWordCount = spoken;
    r.audioDuration = audioDuration;
    return r;
}

TEST(HistoryPageTests, CursorEqualityDistinguishesAbsentFromZeroSequence) {
    const HistoryPageCursor absent{Date(5), recordID, std::nullopt};
    const HistoryPageCursor zero{Date(5), recordID, 0};
    EXPECT_NE(absent, zero);
    EXPECT_EQ(zero, (HistoryPageCursor{Date(5), recordID, 0}));
    EXPECT_NE(zero, (HistoryPageCursor{Date(6), recordID, 0}));
}

TEST(HistoryPageTests, RowsCarryTheRecordsWordCountAndDuration) {
    const struct {
        const char* name;
        DictationRecord source;
        std::int64_t words;
    } cases[] = {
        {"counted", record("three little words", std::nullopt, 2.0), 3},
        {"spoken zero wins", record("three little words", 0, 2.0), 0},
        {"spoken count wins", record("expanded snippet text here", 2, 2.0), 2},
        {"negative duration kept", record("", std::nullopt, -1.5), 0},
    };
    for (const auto& c : cases) {
        const auto row = DictationHistoryRow::of(c.source);
        EXPECT_EQ(row.wordCount, c.words) << c.name;
        EXPECT_EQ(row.audioDuration, c.source.audioDuration) << c.name;
        EXPECT_EQ(row.id, c.source.id);
        EXPECT_EQ(row.createdAt, c.source.createdAt);
        EXPECT_EQ(row.finalTranscript, c.source.finalTranscript);
    }
    const auto notANumber = DictationHistoryRow::of(record("x", std::nullopt, std::nan("")));
    EXPECT_TRUE(std::isnan(notANumber.audioDuration));
    EXPECT_NE(notANumber, notANumber);
}

} // namespace
} // namespace vell
