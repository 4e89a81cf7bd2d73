// Paged note reading through the read-only store.

#include "AgentNotesFixture.hpp"

#include "VellCore/Notes/AgentNoteMoment.hpp"
#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellCore/Notes/NoteMarkdown.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellStorage/AgentNotes/AgentNoteCursors.hpp"

#include <functional>

namespace vell::storage::testing {
namespace {

struct Range {
    std::int64_t start;
    std::int64_t end;
    friend bool operator==(const Range&, const Range&) = default;
};

std::optional<Range> rangeOf(const std::optional<AgentNoteTextChunk>& chunk) {
    if (!chunk)
        return std::nullopt;
    return Range{chunk->startCharacter, chunk->endCharacter};
}

std::optional<Range> rangeOf(const std::optional<AgentNoteSummaryChunk>& chunk) {
    if (!chunk)
        return std::nullopt;
    return Range{chunk->chunk.startCharacter, chunk->chunk.endCharacter};
}

AgentNoteReadCursor cursorOf(const AgentNoteReadPage& page) {
    return AgentNoteCursorCodec::decode<AgentNoteReadCursor>(page.nextCursor.value());
}

class AgentNoteReadTest : public AgentNotesTest {
protected:
    // Notes of 30 characters, a transcript of 100 and a summary of 10.
    NoteDocument sizedNote() {
        auto note = makeNote(NoteKind::voiceNote, "Sized", std::string(30, 'n'),
                             std::string(100, 't'), Date(10), Date(20));
        note.summary = summaryOf(std::string(10, 's'));
        return note;
    }
};

TEST_F(AgentNoteReadTest, TheBoundIsCheckedBeforeTheNoteIsRead) {
    const auto note = sizedNote();
    writeNote(note);
    const std::string message = "max_characters must be between 1 and 50000.";
    const ArtifactID missing{UUID::random()};
    struct Row {
        ArtifactID id;
        std::int64_t maximum;
        std::optional<AgentNoteStoreError> error;
    };
    const std::vector<Row> rows = {
        {note.id, 0, AgentNoteStoreError::invalidRequest(message)},
        {note.id, 50001, AgentNoteStoreError::invalidRequest(message)},
        {missing, 0, AgentNoteStoreError::invalidRequest(message)},
        {missing, 1, AgentNoteStoreError::noteNotFound()},
        {note.id, 1, std::nullopt},
        {note.id, 50000, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.maximum);
        if (!row.error) {
            EXPECT_NO_THROW(read(readOf(row.id, row.maximum)));
            continue;
        }
        const auto error = storeErrorOf([&] { read(readOf(row.id, row.maximum)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, *row.error);
        EXPECT_EQ(error->message(), row.error->message());
    }
}

TEST_F(AgentNoteReadTest, PagesShareOneBudgetInTheOrderNotesTranscriptSummary) {
    const auto note = sizedNote();
    writeNote(note);
    struct Expected {
        std::optional<Range> notes, transcript, summary;
        std::int64_t returned;
        std::optional<std::array<std::int64_t, 3>> next; // the next cursor's three offsets
    };
    const std::vector<Expected> pages = {
        {Range{0, 30}, Range{0, 20}, std::nullopt, 50, std::array<std::int64_t, 3>{30, 20, 0}},
        {std::nullopt, Range{20, 70}, std::nullopt, 50, std::array<std::int64_t, 3>{30, 70, 0}},
        {std::nullopt, Range{70, 100}, Range{0, 10}, 40, std::nullopt},
    };
    std::optional<std::string> cursor;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const auto page = read(readOf(note.id, 50, cursor));
        const auto& expected = pages[i];
        EXPECT_EQ(rangeOf(page.userNotes), expected.notes);
        EXPECT_EQ(rangeOf(page.transcript), expected.transcript);
        EXPECT_EQ(rangeOf(page.summary), expected.summary);
        EXPECT_EQ(page.returnedCharacters, expected.returned);
        EXPECT_EQ(page.header.has_value(), i == 0);
        EXPECT_EQ(page.id, note.id);
        EXPECT_EQ(page.title, "Sized");
        EXPECT_EQ(page.createdAt, Date(10));
        EXPECT_EQ(page.updatedAt, Date(20));
        EXPECT_EQ(page.summaryRevision, AgentNoteRevision::summaryRevision(note.summary));
        EXPECT_EQ(page.revision, AgentNoteRevision::revision(
                                     note.id.rawValue.description(), Date(20), "Sized",
                                     std::string(30, 'n'), std::string(100, 't'), note.summary));
        if (page.transcript) {
            EXPECT_EQ(page.transcript->totalCharacters, 100);
            EXPECT_EQ(page.transcript->text,
                      std::string(static_cast<std::size_t>(page.transcript->endCharacter -
                                                           page.transcript->startCharacter),
                                  't'));
        }
        if (!expected.next) {
            EXPECT_EQ(page.nextCursor, std::nullopt);
            continue;
        }
        const auto next = cursorOf(page);
        EXPECT_EQ(next.version, 1);
        EXPECT_EQ(next.noteID, note.id.rawValue.description());
        EXPECT_EQ(next.revision, page.revision);
        EXPECT_EQ((std::array<std::int64_t, 3>{next.notesOffset, next.transcriptOffset,
                                               next.summaryOffset.value_or(-1)}),
                  *expected.next);
        cursor = page.nextCursor;
    }
    const auto last = read(readOf(note.id, 50, cursor));
    ASSERT_TRUE(last.summary);
    EXPECT_EQ(last.summary->chunk.text, std::string(10, 's'));
    EXPECT_EQ(last.summary->writtenBy, "Claude");
    EXPECT_EQ(last.summary->writtenAt, Date(800000000));
}

TEST_F(AgentNoteReadTest, EmptyNotesAndSummariesWithoutTextGiveNoChunksOrSummaryOffset) {
    auto empty = makeNote(NoteKind::voiceNote, "Empty", "", "", Date(10), Date(20));
    auto blankSummary =
        makeNote(NoteKind::voiceNote, "Blank", "", std::string(5, 't'), Date(10), Date(20));
    blankSummary.summary = summaryOf("");
    auto noSummary =
        makeNote(NoteKind::voiceNote, "None", "", std::string(5, 't'), Date(10), Date(20));
    for (const auto* note : {&empty, &blankSummary, &noSummary})
        writeNote(*note);

    const auto page = read(readOf(empty.id, 100));
    EXPECT_EQ(page.userNotes, std::nullopt);
    EXPECT_EQ(page.transcript, std::nullopt);
    EXPECT_EQ(page.summary, std::nullopt);
    EXPECT_EQ(page.returnedCharacters, 0);
    EXPECT_EQ(page.nextCursor, std::nullopt);
    EXPECT_EQ(page.header, NoteMarkdown(empty, std::nullopt, "UTC").frontMatter());
    EXPECT_EQ(page.summaryRevision, "none");

    for (const auto* note : {&blankSummary, &noSummary}) {
        SCOPED_TRACE(note->title);
        const auto first = read(readOf(note->id, 2));
        EXPECT_EQ(cursorOf(first).summaryOffset, std::nullopt);
        EXPECT_EQ(AgentNoteCursorCodec::unwrap(*first.nextCursor).find("summaryOffset"),
                  std::string::npos);
        const auto second = read(readOf(note->id, 10, first.nextCursor));
        EXPECT_EQ(rangeOf(second.transcript), (Range{2, 5}));
        EXPECT_EQ(second.summary, std::nullopt);
        EXPECT_EQ(second.nextCursor, std::nullopt);
    }
    EXPECT_NE(read(readOf(blankSummary.id, 1)).summaryRevision, "none");
}

TEST_F(AgentNoteReadTest, TextsAreCutAtCharacterBoundaries) {
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // one character
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";                    // one character
    const std::string accented = "e\xCC\x81";                                       // one character
    const std::string transcript = family + flag + accented + "x" + family;
    auto note = makeNote(NoteKind::voiceNote, "Emoji", "", transcript, Date(1), Date(2));
    writeNote(note);
    const std::vector<std::string> expected = {family + flag, accented + "x", family};
    std::optional<std::string> cursor;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto page = read(readOf(note.id, 2, cursor));
        ASSERT_TRUE(page.transcript);
        EXPECT_EQ(page.transcript->text, expected[i]);
        EXPECT_EQ(page.transcript->startCharacter, static_cast<std::int64_t>(2 * i));
        EXPECT_EQ(page.transcript->totalCharacters, 5);
        cursor = page.nextCursor;
    }
    EXPECT_EQ(cursor, std::nullopt);
}

TEST_F(AgentNoteReadTest, CursorsOfAnotherNoteOrPastTheTextsAreInvalid) {
    const auto note = sizedNote();
    const auto other = sizedNote();
    writeNote(note);
    writeNote(other);
    const auto first = read(readOf(note.id, 50));
    const auto decoded = cursorOf(first);
    auto forged = [&](std::function<void(AgentNoteReadCursor&)> change) {
        AgentNoteReadCursor copy = decoded;
        change(copy);
        return AgentNoteCursorCodec::encode(copy);
    };
    struct Row {
        std::string name;
        ArtifactID id;
        std::string cursor;
        AgentNoteStoreError error;
    };
    const auto invalid = AgentNoteStoreError::invalidCursor();
    const std::vector<Row> rows = {
        {"another note", other.id, *first.nextCursor, invalid},
        {"upper-case note id", note.id,
         forged([&](auto& c) { c.noteID = note.id.rawValue.uuidString(); }), invalid},
        {"version 2", note.id, forged([](auto& c) { c.version = 2; }), invalid},
        {"negative notes offset", note.id, forged([](auto& c) { c.notesOffset = -1; }), invalid},
        {"negative summary offset", note.id, forged([](auto& c) { c.summaryOffset = -1; }),
         invalid},
        {"notes offset past the text", note.id, forged([](auto& c) { c.notesOffset = 31; }),
         invalid},
        {"transcript offset past the text", note.id,
         forged([](auto& c) { c.transcriptOffset = 101; }), invalid},
        {"summary offset past the text", note.id, forged([](auto& c) { c.summaryOffset = 11; }),
         invalid},
        {"search cursor", note.id, AgentNoteCursorCodec::encode(AgentNoteSearchCursor{}), invalid},
        {"garbage", note.id, "%%%", invalid},
        {"other revision", note.id, forged([](auto& c) { c.revision = "0"; }),
         AgentNoteStoreError::staleCursor()},
        {"deleted note", ArtifactID{UUID::random()}, *first.nextCursor,
         AgentNoteStoreError::noteNotFound()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = storeErrorOf([&] { read(readOf(row.id, 50, row.cursor)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, row.error);
    }
    // At the very ends of the texts the cursor is still valid and returns nothing more.
    const auto atEnd = read(readOf(note.id, 50, forged([](auto& c) {
                                       c.notesOffset = 30;
                                       c.transcriptOffset = 100;
                                       c.summaryOffset = 10;
                                   })));
    EXPECT_EQ(atEnd.returnedCharacters, 0);
    EXPECT_EQ(atEnd.nextCursor, std::nullopt);
}

TEST_F(AgentNoteReadTest, AnyChangeOfTheReturnedValuesMakesTheCursorStale) {
    auto note = sizedNote();
    writeNote(note);
    const std::vector<std::pair<std::string, std::function<void(NoteDocument&)>>> changes = {
        {"title", [](NoteDocument& n) { n.title = "Renamed"; }},
        {"notes", [](NoteDocument& n) { n.setUserNotes(std::string(30, 'm')); }},
        {"transcript", [](NoteDocument& n) { n.transcript += "t"; }},
        {"summary", [](NoteDocument& n) { n.summary->writtenBy = "Codex"; }},
        {"update time", [](NoteDocument& n) { n.updatedAt = n.updatedAt + 1; }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        writeNote(note);
        const auto cursor = read(readOf(note.id, 50)).nextCursor;
        NoteDocument changed = note;
        change(changed);
        writeNote(changed);
        const auto error = storeErrorOf([&] { read(readOf(note.id, 50, cursor)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::staleCursor());
    }
    // Another note's change leaves the cursor alone.
    writeNote(note);
    const auto cursor = read(readOf(note.id, 50)).nextCursor;
    writeNote(sizedNote());
    EXPECT_NO_THROW(read(readOf(note.id, 50, cursor)));
    // The note deleted between pages.
    deleteNote(note.id);
    const auto error = storeErrorOf([&] { read(readOf(note.id, 50, cursor)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, AgentNoteStoreError::noteNotFound());
}

TEST_F(AgentNoteReadTest, LongTitlesAreCutButTheRevisionCoversTheWholeTitle) {
    std::string title;
    for (int i = 0; i < 520; ++i)
        title += "\xC3\xA9"; // é
    const auto note = makeNote(NoteKind::voiceNote, title, "", "", Date(1), Date(2));
    writeNote(note);
    const auto page = read(readOf(note.id, 5));
    EXPECT_EQ(text::graphemeCount(page.title), 500u);
    EXPECT_EQ(page.revision, AgentNoteRevision::revision(note.id.rawValue.description(), Date(2),
                                                         title, "", "", std::nullopt));
}

TEST_F(AgentNoteReadTest, PagesCarryMetadataMomentsAndTheCaptureDuration) {
    const ArtifactID capture{UUID::random()};
    writeCapture(capture, 1000, 1000 + 3723);
    auto captured =
        makeNote(NoteKind::meeting, "Captured", "first line\nsecond line", "", Date(1), Date(2));
    captured.meetingCaptureID = capture;
    captured.audioFileURL = URL::fileURL("/tmp/meeting.m4a");
    captured.noteMoments = {NoteMoment{.paragraph = 1, .seconds = 65, .text = "second line"}};
    auto unknownCapture = makeNote(NoteKind::meeting, "Lost", "", "", Date(1), Date(2));
    unknownCapture.meetingCaptureID = ArtifactID{UUID::random()};
    auto plain = makeNote(NoteKind::voiceNote, "Plain", "", "", Date(1), Date(2));
    for (const auto* note : {&captured, &unknownCapture, &plain})
        writeNote(*note);

    struct Row {
        const NoteDocument* note;
        std::optional<double> duration;
        bool hasAudio;
    };
    const std::vector<Row> rows = {
        {&captured, 3723.0, true},
        {&unknownCapture, std::nullopt, false},
        {&plain, std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note->title);
        const auto page = read(readOf(row.note->id, 100));
        EXPECT_EQ(page.kind, row.note->kind);
        EXPECT_EQ(page.hasAudio, row.hasAudio);
        EXPECT_EQ(page.header, NoteMarkdown(*row.note, row.duration, "UTC").frontMatter());
        EXPECT_EQ(page.header->find("duration:") != std::string::npos, row.duration.has_value());
        EXPECT_EQ(page.noteMoments, AgentNoteMoment::moments(*row.note));
    }
    const auto page = read(readOf(captured.id, 100));
    ASSERT_EQ(page.noteMoments.size(), 1u);
    EXPECT_EQ(page.noteMoments[0].text, "second line");
    ASSERT_TRUE(page.userNotes);
    EXPECT_EQ(page.userNotes->text, NoteMarkdown(captured, std::nullopt, "UTC").notes());
}

TEST_F(AgentNoteReadTest, RecordingMeetingsAreReadWithTheirLiveTranscript) {
    auto meeting = makeNote(NoteKind::meeting, "Standup", "", "stored words", Date(1), Date(2));
    writeNote(meeting);
    writeLive(meeting.id, meeting_test::document(), 7, {liveSegment(1, {"live", "words"})},
              Date(3000));

    const auto page = read(readOf(meeting.id, 4));
    auto expected = meeting_test::document();
    expected.accept(liveSegment(1, {"live", "words"}));
    const std::string liveText = expected.plainText();
    ASSERT_FALSE(liveText.empty());
    ASSERT_TRUE(page.transcript);
    EXPECT_EQ(page.transcript->totalCharacters,
              static_cast<std::int64_t>(text::graphemeCount(liveText)));
    EXPECT_EQ(page.transcript->text, std::string(text::graphemePrefix(liveText, 4)));
    EXPECT_EQ(page.updatedAt, Date(3000));
    EXPECT_EQ(page.revision,
              AgentNoteRevision::revision(meeting.id.rawValue.description(), Date(3000), "Standup",
                                          "", liveText, std::nullopt));

    // A live note without sources reads the live header's (empty) transcript.
    auto quiet = makeNote(NoteKind::meeting, "Quiet", "", "stored words", Date(1), Date(2));
    writeNote(quiet);
    writeLive(quiet.id, meeting_test::document(), 3, {}, Date(50));
    const auto quietPage = read(readOf(quiet.id, 100));
    EXPECT_EQ(quietPage.transcript, std::nullopt);

    // More live text between two pages makes the cursor stale.
    ASSERT_TRUE(page.nextCursor);
    writeLive(meeting.id, meeting_test::document(), 8,
              {liveSegment(1, {"live", "words"}), liveSegment(2, {"more"}, 30)}, Date(3000));
    const auto error = storeErrorOf([&] { read(readOf(meeting.id, 4, page.nextCursor)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, AgentNoteStoreError::staleCursor());
}

} // namespace
} // namespace vell::storage::testing
