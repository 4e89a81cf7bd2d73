#include "VellStorage/Search/LiveMeetingSearch.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellStorage/Search/SearchExpression.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell::storage {
namespace {

NoteDocument liveNote(std::string title, std::string notes, std::string transcript,
                      std::optional<std::string> summary = std::nullopt) {
    std::optional<NoteSummary> noteSummary;
    if (summary) {
        noteSummary = NoteSummary{.markdown = *summary,
                                  .writtenBy = "Claude",
                                  .writtenAt = Date(0),
                                  .origin = std::nullopt};
    }
    return NoteDocument(ArtifactID::random(), NoteKind::meeting, std::move(title), std::move(notes),
                        std::nullopt, std::move(transcript), std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::move(noteSummary), Date(0), Date(0));
}

std::vector<AgentNoteField> fieldsOf(const std::vector<AgentNoteSnippet>& snippets) {
    std::vector<AgentNoteField> fields;
    for (const auto& snippet : snippets)
        fields.push_back(snippet.field);
    return fields;
}

TEST(LiveMeetingSearch, ReportsEachMatchingFieldInColumnOrder) {
    using F = AgentNoteField;
    const std::vector<NoteDocument> notes = {
        liveNote("Budget review", "nothing here", "we talked about hiring"),
        liveNote("Standup", "budget is tight", "the budget was approved", "Budget: approved"),
        liveNote("Weekly sync", "", "no match at all"),
        liveNote("Café planning", "", "", std::nullopt),
    };
    struct Case {
        std::string query;
        std::vector<std::pair<std::size_t, std::vector<F>>> expected; // note index → fields
    };
    const std::vector<Case> cases = {
        {"budget", {{0, {F::title}}, {1, {F::userNotes, F::transcript, F::summary}}}},
        {"review hiring", {{0, {F::title, F::transcript}}}},
        {"approv", {{1, {F::transcript, F::summary}}}},
        {"cafe", {{3, {F::title}}}},
        {"CAFÉ PLAN", {{3, {F::title}}}},
        {"?!", {}},
        {"NEAR \"x title:budget", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto matches = LiveMeetingSearch::matches(notes, *ftsSearchExpression(c.query));
        EXPECT_EQ(matches.size(), c.expected.size());
        for (const auto& [index, fields] : c.expected) {
            const auto found = matches.find(notes[index].id);
            ASSERT_NE(found, matches.end()) << notes[index].title;
            EXPECT_EQ(fieldsOf(found->second), fields) << notes[index].title;
        }
    }
}

TEST(LiveMeetingSearch, FragmentsLoseTheirMarkersAndKeepAtMost300Characters) {
    std::string transcript;
    for (int i = 0; i < 40; ++i)
        transcript += "word" + std::string(20, 'x') + std::to_string(i) + " ";
    transcript += "target ";
    for (int i = 0; i < 40; ++i)
        transcript += "tail" + std::string(20, 'y') + std::to_string(i) + " ";
    const std::vector<NoteDocument> notes = {
        liveNote("Short title target", "", transcript),
    };
    const auto matches = LiveMeetingSearch::matches(notes, *ftsSearchExpression("target"));
    const auto& snippets = matches.at(notes[0].id);
    ASSERT_EQ(snippets.size(), 2u);
    EXPECT_EQ(snippets[0].text, "Short title target");
    EXPECT_EQ(text::graphemeCount(snippets[1].text), 300u);
    EXPECT_EQ(snippets[1].text.find("\xEE\x80\x80"), std::string::npos);
    EXPECT_EQ(snippets[1].text.find("\xEE\x80\x81"), std::string::npos);
    EXPECT_EQ(snippets[1].text.rfind(" \xE2\x80\xA6 ", 0), 0u)
        << "cut text is marked: " << snippets[1].text;
    EXPECT_NE(snippets[1].text.find("target"), std::string::npos);
}

TEST(LiveMeetingSearch, AnExpressionFTSCannotReadIsAStorageFailure) {
    EXPECT_TRUE(LiveMeetingSearch::matches({}, "\"unbalanced").empty())
        << "no notes, nothing opened";
    try {
        LiveMeetingSearch::matches({liveNote("a", "b", "c")}, "\"unbalanced");
        FAIL() << "a malformed expression must fail";
    } catch (const VellError& error) {
        EXPECT_EQ(error.errorCase(), VellError::Case::storageFailure);
        EXPECT_EQ(error.detail(), "Could not search live transcripts.");
        ASSERT_TRUE(error.cause());
        EXPECT_EQ(error.cause()->domain(), DiagnosticCause::Domain::sqlite);
        EXPECT_EQ(error.cause()->reason(), DiagnosticCause::Reason::storage);
        EXPECT_EQ(error.cause()->code(), 1);
    }
}

} // namespace
} // namespace vell::storage
