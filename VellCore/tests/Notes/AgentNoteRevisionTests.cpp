#include "VellCore/Notes/AgentNoteRevision.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using Origin = NoteSummary::Origin;

const Date newYear2024 = Date::fromUnixTime(1704067200.0);
const char* const noteID = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";

bool isDigest(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(AgentNoteRevision, TimeTextIsTheBitsOfTheUnixSeconds) {
    const std::pair<Date, const char*> cases[] = {
        {newYear2024, "4744934183866990592"},
        {Date::fromUnixTime(1704067200.5), "4744934183869087744"},
        {Date::fromUnixTime(0.0), "0"},
        {Date::fromUnixTime(-1.0), "13830554455654793216"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(AgentNoteRevision::timeText(time), text);
    }
}

TEST(AgentNoteRevision, DigestsMatchTheExchangedFormat) {
    // Fixed values computed independently over the terminated field lists.
    const NoteSummary empty{"abc", "", Date::fromUnixTime(0), std::nullopt};
    EXPECT_EQ(AgentNoteRevision::summaryRevision(empty),
              "d6370acde304f18ed8d95d236d66b804492ae00892775e8daeed4798b80fc63a");
    EXPECT_EQ(AgentNoteRevision::summaryRevision(NoteSummary{
                  "D\xC3\xA9j\xC3\xA0", "Codex", Date::fromUnixTime(1704067200.5), Origin::aiApp}),
              "b652ce2fb5b450fe8699d30fe097b2dd893a24cfd410b8fb52c8b14c5e35a1c9");
    EXPECT_EQ(AgentNoteRevision::revision(noteID, newYear2024, "Plan", "a", "b", std::nullopt),
              "cb285e0f073dee8bc866753e3c1692b75ec4b1e2bbd9acdfc80a236fb74745b0");
    EXPECT_EQ(AgentNoteRevision::revision(
                  noteID, newYear2024, "Plan", "a", "b",
                  NoteSummary{"abc", "Codex", Date::fromUnixTime(0), Origin::file}),
              "735ab6549bbd18c5afbc1b798c2720a9d929d0165de30ea4be97a466e4b8bcf6");
}

TEST(AgentNoteRevision, SummaryRevisionIsNoneOnlyWithoutASummary) {
    EXPECT_EQ(AgentNoteRevision::summaryRevision(std::nullopt), "none");
    EXPECT_TRUE(isDigest(AgentNoteRevision::summaryRevision(NoteSummary{})));
}

TEST(AgentNoteRevision, WhatChangesTheNoteRevision) {
    const auto revision = [](std::string_view title, std::string_view notes, Date updatedAt,
                             const std::optional<NoteSummary>& summary) {
        return AgentNoteRevision::revision(noteID, updatedAt, title, notes, "", summary);
    };
    const std::string base = revision("ab", "", newYear2024, std::nullopt);
    EXPECT_TRUE(isDigest(base));
    // The terminator moves with the field boundary.
    EXPECT_NE(base, revision("a", "b", newYear2024, std::nullopt));
    EXPECT_NE(base, revision("ab", "", newYear2024 + 0.001, std::nullopt));
    // An empty summary still adds three terminated fields.
    EXPECT_NE(base, revision("ab", "", newYear2024, NoteSummary{}));
    // The origin is covered by neither revision.
    const NoteSummary fromApp{"m", "Codex", Date(5), Origin::aiApp};
    NoteSummary fromFile = fromApp;
    fromFile.origin = Origin::file;
    EXPECT_EQ(revision("ab", "", newYear2024, fromApp), revision("ab", "", newYear2024, fromFile));
    EXPECT_EQ(AgentNoteRevision::summaryRevision(fromApp),
              AgentNoteRevision::summaryRevision(fromFile));
    // The identifier text is hashed as given: its case matters.
    EXPECT_NE(AgentNoteRevision::revision("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", newYear2024, "ab",
                                          "", "", std::nullopt),
              base);
}

} // namespace
} // namespace vell
