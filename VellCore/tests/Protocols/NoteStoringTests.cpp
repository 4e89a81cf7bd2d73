#include "VellCore/Protocols/NoteStoring.hpp"

#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellCore/Notes/NoteSummaryUpdateError.hpp"
#include "VellCore/testing/InMemoryStore.hpp"
#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell::testing {
namespace {

ArtifactID noteID(const char* text) {
    return ArtifactID{*UUID::parse(text)};
}

const ArtifactID first = noteID("0A000000-0000-4000-8000-000000000001");
const ArtifactID second = noteID("0B000000-0000-4000-8000-000000000002");
const ArtifactID third = noteID("0C000000-0000-4000-8000-000000000003");
const ArtifactID missing = noteID("0F000000-0000-4000-8000-00000000000F");

NoteDocument note(ArtifactID id, double updatedAt, std::string title = "Note",
                  std::string userNotes = "", std::string transcript = "") {
    NoteDocument n;
    n.id = id;
    n.title = std::move(title);
    n.setUserNotes(std::move(userNotes));
    n.transcript = std::move(transcript);
    n.createdAt = Date(1);
    n.updatedAt = Date(updatedAt);
    return n;
}

MeetingTranscript transcript(SessionID session, std::int64_t revision,
                             std::vector<MeetingLiveTranscriptSegment> sources = {}) {
    MeetingTranscript::Contents contents;
    contents.sessionID = session;
    contents.startedAt = Date(1000);
    contents.sources = std::move(sources);
    contents.revision = revision;
    return MeetingTranscript(std::move(contents));
}

MeetingLiveTranscriptSegment segment(SessionID session, double startedAt, std::string text) {
    MeetingLiveTranscriptSegment s;
    s.id = ArtifactID::random();
    s.sessionID = session;
    s.startedAt = Date(startedAt);
    s.duration = 2;
    s.transcript.id = s.id;
    s.transcript.sessionID = session;
    s.transcript.text = text;
    s.transcript.unmodifiedText = std::move(text);
    s.transcript.audioDuration = 2;
    return s;
}

NoteSummary summary(std::string markdown) {
    NoteSummary s;
    s.markdown = std::move(markdown);
    s.writtenBy = "Claude";
    s.writtenAt = Date(500);
    return s;
}

class NoteDefaults : public ::testing::Test {
protected:
    void store(std::vector<NoteDocument> notes) {
        for (auto& n : notes) {
            run(pool, backing.upsert(std::move(n)));
        }
        backing.clearCalls();
    }
    NoteDocument stored(ArtifactID id) { return *run(pool, notes.note(id)); }

    ManualExecutor pool;
    InMemoryStore backing{pool};
    NoteStoring& notes = backing;
};

TEST_F(NoteDefaults, LookupsDirectoryAndSettling) {
    NoteDocument withCapture = note(second, 20);
    const ArtifactID captureID = ArtifactID::random();
    withCapture.meetingCaptureID = captureID;
    store({note(first, 10, "one"), withCapture});
    EXPECT_EQ(run(pool, notes.note(first))->title, "one");
    EXPECT_FALSE(run(pool, notes.note(missing)));
    EXPECT_EQ(run(pool, notes.noteWithMeetingCaptureID(captureID))->id, second);
    EXPECT_FALSE(run(pool, notes.noteWithMeetingCaptureID(first))); // a note id is no capture id
    EXPECT_EQ(run(pool, notes.directory(first)), std::nullopt);
    run(pool, notes.settleFolder(first));
}

TEST_F(NoteDefaults, PagesOrderByUpdateThenLowerCaseIdAndSearchTitleNotesAndTranscript) {
    store({note(first, 10, "Budget", "", ""), note(second, 10, "Plan", "budget items", ""),
           note(third, 30, "Standup", "", "we discussed the BUDGET")});
    const NotePage page = run(pool, notes.page(" budget ", std::nullopt, 2));
    ASSERT_EQ(page.notes.size(), 2u);
    EXPECT_EQ(page.notes[0].id, third);
    EXPECT_EQ(page.notes[1].id, second); // "0b..." after "0c...", before "0a..."
    EXPECT_EQ(page.totalCount, 3);
    ASSERT_TRUE(page.nextCursor);
    EXPECT_EQ(*page.nextCursor, (NotePageCursor{Date(10), second}));
    const NotePage last = run(pool, notes.page("budget", page.nextCursor, 2));
    ASSERT_EQ(last.notes.size(), 1u);
    EXPECT_EQ(last.notes[0].id, first);
    EXPECT_EQ(last.totalCount, 3);
    EXPECT_FALSE(last.nextCursor);

    const NotePage none = run(pool, notes.page("nowhere", std::nullopt, 5));
    EXPECT_TRUE(none.notes.empty());
    EXPECT_EQ(none.totalCount, 0);
    EXPECT_FALSE(none.nextCursor);
}

TEST_F(NoteDefaults, AttachingACapturePointsAtItsPrimaryAudioOnly) {
    NoteDocument original = note(first, 10);
    original.audioFileURL = URL::fileURL("/old/voice.m4a");
    store({original});

    CapturedAudioArtifact microphone;
    microphone.fileURL = URL::fileURL("/meetings/mic.caf");
    MeetingCaptureArtifact withAudio;
    withAudio.id = ArtifactID::random();
    withAudio.microphoneAudio = microphone;
    MeetingCaptureArtifact silent;
    silent.id = ArtifactID::random();

    const auto attached = run(pool, notes.attachMeetingCapture(first, withAudio));
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->meetingCaptureID, withAudio.id);
    EXPECT_EQ(attached->audioFileURL, microphone.fileURL);
    EXPECT_EQ(attached->updatedAt, Date(10));
    EXPECT_EQ(stored(first), *attached);

    const auto cleared = run(pool, notes.attachMeetingCapture(first, silent));
    EXPECT_EQ(cleared->meetingCaptureID, silent.id);
    EXPECT_EQ(cleared->audioFileURL, std::nullopt);

    backing.clearCalls();
    EXPECT_FALSE(run(pool, notes.attachMeetingCapture(missing, withAudio)));
    EXPECT_EQ(backing.callCount("upsert(note)"), 0u);
}

TEST_F(NoteDefaults, MeetingTranscriptUpdatesRefuseOnlyStaleDocumentsOfTheSameSession) {
    const SessionID session = SessionID::random();
    const SessionID other = SessionID::random();
    struct Case {
        const char* name;
        SessionID documentSession;
        std::int64_t documentRevision;
        double updatedAt;
        bool replaced;
        double expectedUpdatedAt;
    };
    const Case cases[] = {
        {"lower revision of the same session", session, 4, 90, false, 50},
        {"same revision", session, 5, 90, true, 90},
        {"higher revision", session, 6, 90, true, 90},
        {"lower revision of another session", other, 1, 90, true, 90},
        {"earlier update time keeps the note's", session, 7, 20, true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteDocument original = note(first, 50, "Sync", "", "old text");
        original.meetingTranscript = transcript(session, 5);
        store({original});
        const MeetingTranscript document =
            transcript(c.documentSession, c.documentRevision,
                       {segment(c.documentSession, 1001, "hello there")});
        const auto result =
            run(pool, notes.updateMeetingTranscript(first, document, Date(c.updatedAt)));
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, stored(first));
        EXPECT_EQ(backing.callCount("upsert(note)"), c.replaced ? 1u : 0u);
        if (c.replaced) {
            EXPECT_EQ(result->meetingTranscript, document);
            EXPECT_EQ(result->transcript, document.plainText());
            EXPECT_NE(result->transcript, "old text");
        } else {
            EXPECT_EQ(*result, original);
        }
        EXPECT_EQ(result->updatedAt, Date(c.expectedUpdatedAt));
    }
    EXPECT_FALSE(
        run(pool, notes.updateMeetingTranscript(missing, transcript(session, 1), Date(1))));
}

TEST_F(NoteDefaults, LiveSegmentsFoldIntoTheStoredSourcesWithTheHeadersRevision) {
    const SessionID session = SessionID::random();
    const auto earlier = segment(session, 1001, "first words");
    const auto later = segment(session, 1010, "later words");

    // A note without a transcript gets the header with only the given segment.
    store({note(first, 10), note(second, 10)});
    MeetingTranscript header = transcript(session, 3, {segment(session, 1500, "header's own")});
    run(pool, notes.updateLiveMeetingTranscript(first, header, earlier, Date(20)));
    const MeetingTranscript folded = *stored(first).meetingTranscript;
    ASSERT_EQ(folded.sources.size(), 1u);
    EXPECT_EQ(folded.sources[0].id, earlier.id);
    EXPECT_EQ(folded.revision, 3); // merging raised it; the header's is kept

    // Without a segment, no sources at all.
    run(pool, notes.updateLiveMeetingTranscript(second, header, std::nullopt, Date(20)));
    EXPECT_TRUE(stored(second).meetingTranscript->sources.empty());

    // The next segment joins the stored ones.
    MeetingTranscript nextHeader = transcript(session, 4);
    run(pool, notes.updateLiveMeetingTranscript(first, nextHeader, later, Date(30)));
    const MeetingTranscript grown = *stored(first).meetingTranscript;
    ASSERT_EQ(grown.sources.size(), 2u);
    EXPECT_EQ(grown.sources[1].id, later.id);
    EXPECT_EQ(grown.revision, 4);

    // A stale header changes nothing; a missing note is no error.
    backing.clearCalls();
    run(pool, notes.updateLiveMeetingTranscript(first, transcript(session, 2), earlier, Date(40)));
    EXPECT_EQ(backing.callCount("upsert(note)"), 0u);
    run(pool, notes.updateLiveMeetingTranscript(missing, header, earlier, Date(40)));
}

TEST_F(NoteDefaults, SummariesAreWrittenUnlessTheExpectedRevisionIsStale) {
    const std::optional<NoteSummary> current = summary("# Current");
    const std::string currentRevision = AgentNoteRevision::summaryRevision(current);
    struct Case {
        const char* name;
        std::optional<NoteSummary> newSummary;
        std::optional<std::string> expected;
        bool written;
    };
    const Case cases[] = {
        {"no check", summary("# New"), std::nullopt, true},
        {"current revision", summary("# New"), currentRevision, true},
        {"removing", std::nullopt, currentRevision, true},
        {"stale revision", summary("# New"), std::string("none"), false},
        {"made-up revision", summary("# New"), std::string("abc"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteDocument original = note(first, 10);
        original.summary = current;
        store({original});
        if (c.written) {
            const NoteSummaryWriteResult result =
                run(pool, notes.updateSummary(first, c.newSummary, c.expected));
            EXPECT_EQ(result.noteID, first);
            EXPECT_EQ(result.summary, c.newSummary);
            EXPECT_EQ(result.summaryRevision, AgentNoteRevision::summaryRevision(c.newSummary));
            EXPECT_EQ(stored(first).summary, c.newSummary);
            EXPECT_EQ(stored(first).updatedAt, Date(10));
        } else {
            try {
                run(pool, notes.updateSummary(first, c.newSummary, c.expected));
                FAIL() << "expected summaryChanged";
            } catch (const NoteSummaryUpdateError& error) {
                EXPECT_EQ(error.errorCase(), NoteSummaryUpdateError::Case::summaryChanged);
            }
            EXPECT_EQ(stored(first).summary, current);
            EXPECT_EQ(backing.callCount("upsert(note)"), 0u);
        }
    }
    EXPECT_EQ(run(pool, notes.updateSummary(first, std::nullopt, std::nullopt)).summaryRevision,
              "none");
    try {
        run(pool, notes.updateSummary(missing, summary("x"), std::nullopt));
        FAIL() << "expected noteNotFound";
    } catch (const NoteSummaryUpdateError& error) {
        EXPECT_EQ(error.errorCase(), NoteSummaryUpdateError::Case::noteNotFound);
    }
}

TEST_F(NoteDefaults, ErrorsOfTheOperationsADefaultCallsReachTheCallerAndWriteNothing) {
    store({note(first, 10)});
    backing.failNext("notes", injected("read failed"));
    EXPECT_THROW(run(pool, notes.page("", std::nullopt, 5)), InjectedError);
    backing.failNext("upsert(note)", injected("write failed"));
    EXPECT_THROW(run(pool, notes.updateSummary(first, summary("x"), std::nullopt)), InjectedError);
    EXPECT_EQ(stored(first).summary, std::nullopt);
}

TEST_F(NoteDefaults, TheShorterContentsUpdateKeepsTheMoments) {
    NoteDocument original = note(first, 10, "Old", "line");
    original.noteMoments = {NoteMoment{0, 4.5, "line"}};
    store({original});
    const auto updated =
        run(pool, notes.updateContents(first, std::string("New"), std::string("line\nmore"),
                                       std::nullopt, std::string("words"), Date(20)));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->title, "New");
    EXPECT_EQ(updated->noteMoments, original.noteMoments);
    EXPECT_EQ(updated->updatedAt, Date(20));
}

} // namespace
} // namespace vell::testing
