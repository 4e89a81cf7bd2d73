#include "VellCore/Notes/AgentNoteReadPage.hpp"
#include "VellCore/Notes/AgentNoteReadRequest.hpp"
#include "VellCore/Notes/AgentNoteSearchPage.hpp"
#include "VellCore/Notes/AgentNoteSearchRequest.hpp"

#include "NotesTestSupport.hpp"

namespace vell {
namespace {

using notes_test::expectDecodingFailure;
using notes_test::expectEveryChangeUnequal;
using K = DecodingError::Kind;

const ArtifactID noteID{*UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")};
const ArtifactID otherID{*UUID::parse("0A5B7C3D-1111-4222-8333-944455556666")};

TEST(AgentNoteEnumerations, RawValuesRoundTripAndUnknownTextsFail) {
    for (auto sort : {AgentNoteSort::relevance, AgentNoteSort::createdDescending,
                      AgentNoteSort::updatedDescending}) {
        const std::string json = encodeJSON(sort);
        EXPECT_EQ(json, "\"" + std::string(rawValue(sort)) + "\"");
        EXPECT_EQ(decodeJSON<AgentNoteSort>(json), sort);
        EXPECT_EQ(fromRawValue<AgentNoteSort>(rawValue(sort)), sort);
    }
    for (auto field : {AgentNoteField::title, AgentNoteField::userNotes, AgentNoteField::transcript,
                       AgentNoteField::summary}) {
        EXPECT_EQ(decodeJSON<AgentNoteField>(encodeJSON(field)), field);
        EXPECT_EQ(fromRawValue<AgentNoteField>(rawValue(field)), field);
    }
    EXPECT_EQ(rawValue(AgentNoteSort::createdDescending), "createdDescending");
    EXPECT_EQ(rawValue(AgentNoteField::userNotes), "userNotes");

    expectDecodingFailure<AgentNoteSort>(R"("created_desc")", K::dataCorrupted, "");
    expectDecodingFailure<AgentNoteSort>(R"("Relevance")", K::dataCorrupted, "");
    expectDecodingFailure<AgentNoteSort>("1", K::typeMismatch, "");
    expectDecodingFailure<AgentNoteField>(R"("notes")", K::dataCorrupted, "");
    EXPECT_EQ(fromRawValue<AgentNoteField>("user_notes"), std::nullopt);
}

TEST(AgentNoteSearchRequest, EqualityCoversEveryField) {
    const AgentNoteSearchRequest base{
        .query = notes_test::composedCafe,
        .kind = NoteKind::meeting,
        .createdAfter = Date(1),
        .createdBefore = Date(2),
        .updatedAfter = Date(3),
        .updatedBefore = Date(4),
        .sort = AgentNoteSort::relevance,
        .limit = 20,
        .cursor = "c1",
    };
    AgentNoteSearchRequest equivalent = base;
    equivalent.query = notes_test::decomposedCafe;
    EXPECT_EQ(base, equivalent);

    expectEveryChangeUnequal<AgentNoteSearchRequest>(
        base, {
                  [](auto& r) { r.query = "cafe"; },
                  [](auto& r) { r.kind = NoteKind::voiceNote; },
                  [](auto& r) { r.kind.reset(); },
                  [](auto& r) { r.createdAfter.reset(); },
                  [](auto& r) { r.createdBefore = Date(2.5); },
                  [](auto& r) { r.updatedAfter = Date(0); },
                  [](auto& r) { r.updatedBefore.reset(); },
                  [](auto& r) { r.sort = AgentNoteSort::updatedDescending; },
                  [](auto& r) { r.limit = 21; },
                  [](auto& r) { r.cursor.reset(); },
                  [](auto& r) { r.cursor = ""; },
              });
}

TEST(AgentNoteSearchPage, EqualityCoversEveryField) {
    const AgentNoteSearchMatch match{
        .id = noteID,
        .kind = NoteKind::voiceNote,
        .title = "Standup",
        .createdAt = Date(10),
        .updatedAt = Date(20),
        .snippets = {{AgentNoteField::transcript, "…the budget…"}},
        .hasUserNotes = true,
        .hasTranscript = true,
        .hasAudio = false,
    };
    expectEveryChangeUnequal<AgentNoteSearchMatch>(
        match, {
                   [](auto& m) { m.id = otherID; },
                   [](auto& m) { m.kind = NoteKind::meeting; },
                   [](auto& m) { m.title = "standup"; },
                   [](auto& m) { m.createdAt = Date(11); },
                   [](auto& m) { m.updatedAt = Date(21); },
                   [](auto& m) { m.snippets.clear(); },
                   [](auto& m) { m.snippets[0].field = AgentNoteField::summary; },
                   [](auto& m) { m.snippets[0].text = "…the budget"; },
                   [](auto& m) { m.hasUserNotes = false; },
                   [](auto& m) { m.hasTranscript = false; },
                   [](auto& m) { m.hasAudio = true; },
               });
    expectEveryChangeUnequal<AgentNoteSearchPage>(
        AgentNoteSearchPage{{match}, "next"}, {
                                                  [](auto& p) { p.notes.push_back(p.notes[0]); },
                                                  [](auto& p) { p.nextCursor.reset(); },
                                              });
}

TEST(AgentNoteReadRequest, EqualityCoversEveryField) {
    expectEveryChangeUnequal<AgentNoteReadRequest>(AgentNoteReadRequest{noteID, 5000, std::nullopt},
                                                   {
                                                       [](auto& r) { r.id = otherID; },
                                                       [](auto& r) { r.maximumCharacters = 4999; },
                                                       [](auto& r) { r.cursor = ""; },
                                                   });
}

TEST(AgentNoteReadPage, EqualityCoversEveryField) {
    const AgentNoteReadPage base{
        .id = noteID,
        .kind = NoteKind::meeting,
        .title = "Planning",
        .createdAt = Date(1),
        .updatedAt = Date(2),
        .hasAudio = true,
        .revision = std::string(64, 'a'),
        .userNotes = AgentNoteTextChunk{"Notes", 0, 5, 5},
        .transcript = AgentNoteTextChunk{"Hello", 10, 15, 40},
        .returnedCharacters = 10,
        .nextCursor = "next",
        .header = "---\ntitle: Planning\n---\n",
        .summary = std::nullopt,
        .summaryRevision = "none",
        .noteMoments = {{5, "00:05", "Budget"}},
    };
    AgentNoteReadPage withSummary = base;
    withSummary.summary = AgentNoteSummaryChunk{{"# S", 0, 3, 3}, "Codex", Date(3)};

    expectEveryChangeUnequal<AgentNoteReadPage>(
        base, {
                  [](auto& p) { p.id = otherID; },
                  [](auto& p) { p.kind = NoteKind::voiceNote; },
                  [](auto& p) { p.title = "Planning "; },
                  [](auto& p) { p.createdAt = Date(0); },
                  [](auto& p) { p.updatedAt = Date(3); },
                  [](auto& p) { p.hasAudio = false; },
                  [](auto& p) { p.revision = std::string(64, 'b'); },
                  [](auto& p) { p.userNotes.reset(); },
                  [](auto& p) { p.userNotes->totalCharacters = 6; },
                  [](auto& p) { p.transcript->startCharacter = 11; },
                  [](auto& p) { p.transcript->endCharacter = 16; },
                  [](auto& p) { p.transcript->text = "Hallo"; },
                  [](auto& p) { p.returnedCharacters = 9; },
                  [](auto& p) { p.nextCursor.reset(); },
                  [](auto& p) { p.header.reset(); },
                  [](auto& p) { p.summary = AgentNoteSummaryChunk{}; },
                  [](auto& p) { p.summaryRevision = std::string(64, 'c'); },
                  [](auto& p) { p.noteMoments.clear(); },
                  [](auto& p) { p.noteMoments[0].seconds = 6; },
                  [](auto& p) { p.noteMoments[0].time = "0:05"; },
                  [](auto& p) { p.noteMoments[0].text = "budget"; },
              });
    expectEveryChangeUnequal<AgentNoteReadPage>(
        withSummary, {
                         [](auto& p) { p.summary->chunk.text = "# T"; },
                         [](auto& p) { p.summary->writtenBy = "Claude"; },
                         [](auto& p) { p.summary->writtenAt = Date(4); },
                     });
}

} // namespace
} // namespace vell
