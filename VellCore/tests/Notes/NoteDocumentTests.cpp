#include "VellCore/Notes/AgentNoteMoment.hpp"
#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellCore/Notes/NoteDocument.hpp"

#include "NotesTestSupport.hpp"

#include <functional>

namespace vell {
namespace {

using notes_test::expectDecodingFailure;
using notes_test::expectEveryChangeUnequal;
using K = DecodingError::Kind;

const ArtifactID noteID{*UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")};
const ArtifactID captureID{*UUID::parse("0A5B7C3D-1111-4222-8333-944455556666")};

NoteDocument minimalNote() {
    return NoteDocument(noteID, NoteKind::voiceNote, "Idea", "", std::nullopt, "", std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, Date(100),
                        Date(200));
}

CalendarEventSnapshot planningEvent() {
    CalendarEventSnapshot event;
    event.accountID = "me@example.com";
    event.calendarID = "primary";
    event.eventID = "evt1";
    event.title = "Planning";
    event.startAt = Date(1000);
    event.endAt = Date(4600);
    event.attendees = {CalendarPerson{"Ana", "ana@example.com", std::nullopt}};
    return event;
}

NoteDocument fullNote() {
    NoteDocument note(noteID, NoteKind::meeting, "Planning", "Budget\nHiring", Bytes{'{', '\\'},
                      "Hello there.", std::nullopt, URL::parse("file:///tmp/a%20b.m4a"), captureID,
                      planningEvent(),
                      NoteSummary{"# Plan", "Codex", Date(300), NoteSummary::Origin::aiApp},
                      Date(100), Date(200));
    note.noteMoments = {{0, 12.5, "Budget"}, {1, 40, "Hiring"}};
    return note;
}

constexpr const char* minimalJSON =
    R"({"createdAt":100,"id":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},)"
    R"("kind":"voiceNote","title":"Idea","transcript":"","updatedAt":200,"userNotes":""})";

// A stored note with `members` spliced in after the required keys.
std::string storedNote(const std::string& members) {
    std::string json = R"({"id":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},)"
                       R"("kind":"meeting","title":"T","transcript":"","createdAt":1,)"
                       R"("updatedAt":2)";
    if (!members.empty()) {
        json += "," + members;
    }
    return json + "}";
}

TEST(NoteDocument, MinimalNoteWritesSevenKeys) {
    EXPECT_EQ(encodeJSON(minimalNote()), minimalJSON);
    EXPECT_EQ(decodeJSON<NoteDocument>(minimalJSON), minimalNote());
}

TEST(NoteDocument, FullNoteRoundTrips) {
    const NoteDocument note = fullNote();
    const std::string json = encodeJSON(note);
    for (const char* key :
         {"\"userNotesRTF\":\"e1w=\"", "\"noteMoments\":[",
          "\"audioFileURL\":\"file:\\/\\/\\/tmp\\/a%20b.m4a\"",
          "\"meetingCaptureID\":{\"rawValue\":\"0A5B7C3D-1111-4222-8333-944455556666\"}",
          "\"calendarEvent\":{", "\"summary\":{"}) {
        EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
    }
    const NoteDocument decoded = decodeJSON<NoteDocument>(json);
    EXPECT_EQ(decoded, note);
    EXPECT_EQ(decoded.userNotesRTF(), note.userNotesRTF());
    EXPECT_EQ(std::hash<NoteDocument>{}(decoded), std::hash<NoteDocument>{}(note));
}

TEST(NoteDocument, TolerantKeysOfOlderOrDamagedNotesStillLoad) {
    const struct {
        const char* name;
        std::string members;
        std::function<void(const NoteDocument&)> check;
    } cases[] = {
        {"no userNotes, userNotesRTF, noteMoments or summary", "",
         [](const NoteDocument& n) {
             EXPECT_EQ(n.userNotes(), "");
             EXPECT_FALSE(n.userNotesRTF());
             EXPECT_TRUE(n.noteMoments.empty());
             EXPECT_FALSE(n.summary);
         }},
        {"null userNotes reads as empty", R"("userNotes":null)",
         [](const NoteDocument& n) { EXPECT_EQ(n.userNotes(), ""); }},
        {"one bad moment empties the whole list",
         R"("noteMoments":[{"paragraph":0,"seconds":1,"text":"A"},{"paragraph":1,"text":"B"}])",
         [](const NoteDocument& n) { EXPECT_TRUE(n.noteMoments.empty()); }},
        {"moments that are not a list", R"("noteMoments":"A")",
         [](const NoteDocument& n) { EXPECT_TRUE(n.noteMoments.empty()); }},
        {"rich text that is not Base64", R"("userNotes":"x","userNotesRTF":"not base64!")",
         [](const NoteDocument& n) {
             EXPECT_FALSE(n.userNotesRTF());
             EXPECT_EQ(n.userNotes(), "x");
         }},
        {"summary without writtenBy", R"("summary":{"markdown":"m","writtenAt":0})",
         [](const NoteDocument& n) { EXPECT_FALSE(n.summary); }},
        {"summary with an unknown origin",
         R"("summary":{"markdown":"m","writtenBy":"w","writtenAt":0,"origin":"bot"},"userNotes":"kept")",
         [](const NoteDocument& n) {
             EXPECT_FALSE(n.summary);
             EXPECT_EQ(n.userNotes(), "kept");
         }},
        {"null optionals read as absent",
         R"("meetingTranscript":null,"audioFileURL":null,"meetingCaptureID":null,)"
         R"("calendarEvent":null,"summary":null,"userNotesRTF":null,"noteMoments":null)",
         [](const NoteDocument& n) {
             EXPECT_FALSE(n.meetingTranscript || n.audioFileURL || n.meetingCaptureID ||
                          n.calendarEvent || n.summary || n.userNotesRTF());
         }},
        {"unknown keys and other spellings are ignored", R"("notes":"x","user_notes":"y")",
         [](const NoteDocument& n) { EXPECT_EQ(n.userNotes(), ""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(decodeJSON<NoteDocument>(storedNote(c.members)));
    }
}

TEST(NoteDocument, DecodingFailsAtTheFirstBadKeyInFieldOrder) {
    const std::string idObject = R"({"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})";
    const struct {
        std::string json;
        K kind;
        const char* path;
    } cases[] = {
        {R"({"kind":"meeting","title":"T","transcript":"","createdAt":1,"updatedAt":2})",
         K::keyNotFound, "id"},
        {R"({"id":)" + idObject +
             R"(,"kind":"voice_note","transcript":"","createdAt":1,"updatedAt":2})",
         K::dataCorrupted, "kind"}, // also missing "title": the kind is read first
        {R"({"id":)" + idObject +
             R"(,"kind":"Meeting","title":"T","transcript":"","createdAt":1,"updatedAt":2})",
         K::dataCorrupted, "kind"},
        {R"({"id":)" + idObject +
             R"(,"kind":"meeting","title":null,"transcript":"","createdAt":1,"updatedAt":2})",
         K::valueNotFound, "title"},
        {R"({"id":)" + idObject +
             R"(,"kind":"meeting","title":"T","userNotes":3,"transcript":"","createdAt":1,"updatedAt":2})",
         K::typeMismatch, "userNotes"},
        {R"({"id":)" + idObject +
             R"(,"kind":"meeting","title":"T","transcript":null,"createdAt":1,"updatedAt":2})",
         K::valueNotFound, "transcript"},
        {R"({"id":)" + idObject + R"(,"kind":"meeting","title":"T","createdAt":1,"updatedAt":2})",
         K::keyNotFound, "transcript"},
        {storedNote(R"("meetingCaptureID":"0A5B7C3D-1111-4222-8333-944455556666")"),
         K::typeMismatch, "meetingCaptureID"},
        {storedNote(R"("audioFileURL":"not a url")"), K::dataCorrupted, "audioFileURL"},
        {storedNote(R"("calendarEvent":{"title":"x"})"), K::keyNotFound, "calendarEvent.provider"},
        {storedNote(R"("meetingTranscript":{})"), K::keyNotFound, "meetingTranscript.sessionID"},
        {R"({"id":)" + idObject + R"(,"kind":"meeting","title":"T","transcript":"","updatedAt":2})",
         K::keyNotFound, "createdAt"},
        {R"({"id":)" + idObject + R"(,"kind":"meeting","title":"T","transcript":"","createdAt":1})",
         K::keyNotFound, "updatedAt"},
    };
    for (const auto& c : cases) {
        expectDecodingFailure<NoteDocument>(c.json, c.kind, c.path);
    }
}

TEST(NoteDocument, ChangingThePlainNotesDropsTheRichText) {
    const Bytes rtf{'{', 'r', '}'};
    const struct {
        const char* name;
        std::string assigned;
        bool keepsRichText;
    } cases[] = {
        {"same text", "Budget", true},
        {"trailing space", "Budget ", false},
        {"other text", "Hiring", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        NoteDocument note = minimalNote();
        note.replaceUserNotes("Budget", rtf);
        note.setUserNotes(c.assigned);
        EXPECT_EQ(note.userNotes(), c.assigned) << c.name;
        EXPECT_EQ(note.userNotesRTF().has_value(), c.keepsRichText) << c.name;
    }

    NoteDocument note = minimalNote();
    note.setUserNotes(notes_test::composedCafe);
    note.setUserNotesRTF(rtf);
    note.setUserNotes(notes_test::decomposedCafe); // the same text in another spelling
    EXPECT_EQ(note.userNotesRTF(), rtf);
    note.replaceUserNotes("New", Bytes{'n'});
    EXPECT_EQ(note.userNotesRTF(), Bytes{'n'});

    // Construction and decoding take both forms as given.
    EXPECT_EQ(fullNote().userNotesRTF(), (Bytes{'{', '\\'}));
    EXPECT_EQ(decodeJSON<NoteDocument>(encodeJSON(fullNote())).userNotesRTF(), (Bytes{'{', '\\'}));
}

TEST(NoteDocument, EqualityAndHashCoverEveryField) {
    NoteDocument equivalent = fullNote();
    equivalent.title = "Planning"; // same bytes
    equivalent.setUserNotes("Budget\nHiring");
    EXPECT_EQ(equivalent, fullNote());

    NoteDocument composed = minimalNote();
    composed.title = notes_test::composedCafe;
    NoteDocument decomposed = minimalNote();
    decomposed.title = notes_test::decomposedCafe;
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<NoteDocument>{}(composed), std::hash<NoteDocument>{}(decomposed));

    expectEveryChangeUnequal<NoteDocument>(fullNote(),
                                           {
                                               [](auto& n) { n.id = captureID; },
                                               [](auto& n) { n.kind = NoteKind::voiceNote; },
                                               [](auto& n) { n.title = "planning"; },
                                               [](auto& n) { n.setUserNotes("Budget"); },
                                               [](auto& n) {
                                                   n.setUserNotesRTF(Bytes{'{', '/'});
                                               },
                                               [](auto& n) { n.setUserNotesRTF(std::nullopt); },
                                               [](auto& n) { n.noteMoments.pop_back(); },
                                               [](auto& n) { n.noteMoments[0].seconds = 13; },
                                               [](auto& n) { n.transcript = "Hello."; },
                                               [](auto& n) { n.audioFileURL.reset(); },
                                               [](auto& n) { n.meetingCaptureID = noteID; },
                                               [](auto& n) { n.calendarEvent->title = "Other"; },
                                               [](auto& n) { n.calendarEvent.reset(); },
                                               [](auto& n) { n.summary->writtenBy = "Claude"; },
                                               [](auto& n) { n.summary.reset(); },
                                               [](auto& n) { n.createdAt = Date(101); },
                                               [](auto& n) { n.updatedAt = Date(200.001); },
                                           });
}

TEST(NoteDocument, EmptiedMomentsAreNotWritten) {
    NoteDocument note = fullNote();
    note.noteMoments.clear();
    const std::string json = encodeJSON(note);
    EXPECT_EQ(json.find("noteMoments"), std::string::npos);
    EXPECT_TRUE(decodeJSON<NoteDocument>(json).noteMoments.empty());
}

TEST(AgentNoteRevision, DocumentRevisionUsesTheLowerCaseIdentifier) {
    const NoteDocument note = fullNote();
    const std::string expected =
        AgentNoteRevision::revision("e621e1f8-c36c-495a-93fc-0c247a3e6e5f", note.updatedAt,
                                    note.title, note.userNotes(), note.transcript, note.summary);
    EXPECT_EQ(AgentNoteRevision::revision(note), expected);
    EXPECT_NE(AgentNoteRevision::revision("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", note.updatedAt,
                                          note.title, note.userNotes(), note.transcript,
                                          note.summary),
              expected);
    // Moments and the calendar event are not covered.
    NoteDocument other = note;
    other.noteMoments.clear();
    other.calendarEvent.reset();
    EXPECT_EQ(AgentNoteRevision::revision(other), expected);
}

TEST(NoteDocument, EmbedsAMeetingTranscriptWhole) {
    NoteDocument note = fullNote();
    MeetingTranscript::Contents contents;
    contents.sessionID = SessionID{*UUID::parse("11111111-2222-4333-8444-555555555555")};
    contents.startedAt = Date(1000);
    contents.speakerNames = {{"source:microphone", "Me"}};
    contents.revision = 3;
    note.meetingTranscript = MeetingTranscript(contents);
    const std::string json = encodeJSON(note);
    EXPECT_NE(json.find(R"("meetingTranscript":{)"), std::string::npos);
    const NoteDocument decoded = decodeJSON<NoteDocument>(json);
    EXPECT_EQ(decoded, note);
    EXPECT_EQ(std::hash<NoteDocument>{}(decoded), std::hash<NoteDocument>{}(note));

    NoteDocument renamed = note;
    renamed.meetingTranscript->renameSpeaker("source:microphone", "Ana");
    EXPECT_NE(renamed, note);
}

TEST(AgentNoteMoment, MomentsOfANoteAreReanchoredTimedAndCut) {
    // 299 letters and a family emoji of five scalars: 300 characters; one more letter is cut.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                               "\xF0\x9F\x91\xA7";
    const std::string longLine = std::string(299, 'x') + family + "y";
    NoteDocument note = minimalNote();
    note.setUserNotes("Intro\n\t12:34\t Budget \n" + longLine + "\n\t5:00\t");
    note.noteMoments = {
        {9, 3723, longLine},           // moved: found on line 2
        {1, 307, "\t12:34\t Budget "}, // kept on line 1, label and spaces dropped
        {3, 10, "\t5:00\t"},           // shows nothing: dropped
        {0, 5, "Gone"},                // its line was edited away: dropped
    };
    const std::vector<AgentNoteMoment> expected = {
        {307, "05:07", "Budget"},
        {3723, "1:02:03", std::string(299, 'x') + family},
    };
    EXPECT_EQ(AgentNoteMoment::moments(note), expected);
    EXPECT_TRUE(AgentNoteMoment::moments(minimalNote()).empty());
}

} // namespace
} // namespace vell
