#include "VellStorage/tests/Notes/NoteStoreFixture.hpp"

#include "VellStorage/Payload/PayloadCoding.hpp"

namespace vell::storage {
namespace {

using namespace testing;
using meeting_test::revision;
using meeting_test::segment;
using meeting_test::words;

MeetingLiveTranscriptSegment utterance(int n, std::int64_t number, std::vector<std::string> text,
                                       MeetingTextState state = MeetingTextState::draft) {
    std::vector<double> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        starts.push_back(0.5 * static_cast<double>(i));
    return segment({.id = 10 * n + static_cast<int>(number),
                    .offset = 10.0 * n,
                    .tokens = words(text, starts),
                    .recognition = revision(n, number, state)});
}

MeetingTranscript header(std::int64_t number) {
    MeetingTranscript document = meeting_test::document();
    document.revision = number;
    return document;
}

class LiveTranscriptTest : public NoteStoreTest {
protected:
    void SetUp() override { wait(store->upsert(meetingNote)); }

    std::string updatedAtColumn() {
        return texts("SELECT updated_at FROM notes WHERE id = ?", {idText(meetingNote.id)})[0];
    }
    std::optional<MeetingLiveTranscriptSegment>
    storedSource(const MeetingLiveTranscriptSegment& s) {
        const auto rows = texts(
            "SELECT payload FROM meeting_live_sources WHERE source_key = ?",
            {SQLiteValue::text("system:" + s.recognition->utteranceID.rawValue.description())});
        if (rows.empty())
            return std::nullopt;
        return PayloadCoding::decode<MeetingLiveTranscriptSegment>(rows[0]);
    }

    NoteDocument meetingNote = makeNote(1, "Weekly sync", Date(700000100), "", NoteKind::meeting);
};

TEST_F(LiveTranscriptTest, TheFirstLiveWriteStartsTheLiveRowsAndReadsMergeThemIn) {
    const auto folderBefore = texts("SELECT payload FROM notes");
    const auto first = utterance(1, 1, {"hello", "everyone"});
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(3), first, Date(700000500)));

    EXPECT_EQ(scalar("SELECT revision FROM meeting_live_documents"), 3);
    const auto storedHeader = PayloadCoding::decode<MeetingTranscript>(
        texts("SELECT payload FROM meeting_live_documents")[0]);
    EXPECT_TRUE(storedHeader.sources.empty());
    EXPECT_EQ(storedSource(first), first);
    EXPECT_EQ(texts("SELECT payload FROM notes"), folderBefore); // the folder is not rewritten

    const NoteDocument read = *wait(store->note(meetingNote.id));
    ASSERT_TRUE(read.meetingTranscript);
    EXPECT_EQ(read.meetingTranscript->sources, std::vector<MeetingLiveTranscriptSegment>{first});
    EXPECT_EQ(read.meetingTranscript->revision, 3);
    EXPECT_EQ(read.transcript, read.meetingTranscript->plainText());
    EXPECT_NE(read.transcript.find("hello everyone"), std::string::npos);
    EXPECT_EQ(read.updatedAt, Date(700000500));
    EXPECT_EQ(wait(store->notes()), std::vector<NoteDocument>{read});

    // A later write with an older time never lowers the row's time.
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(4), std::nullopt,
                                            Date(700000200)));
    EXPECT_EQ(wait(store->note(meetingNote.id))->updatedAt, Date(700000500));
}

TEST_F(LiveTranscriptTest, RevisionsOfOneUtteranceShareOneRowAndTheNewerWins) {
    struct Case {
        const char* name;
        MeetingLiveTranscriptSegment stored;
        MeetingLiveTranscriptSegment incoming;
        bool incomingWins;
    };
    const Case cases[] = {
        {"higher number replaces", utterance(1, 1, {"helo"}), utterance(1, 2, {"hello"}), true},
        {"lower number is dropped", utterance(1, 2, {"hello"}), utterance(1, 1, {"helo"}), false},
        {"committed replaces a draft of the same number", utterance(1, 2, {"hello"}),
         utterance(1, 2, {"hallo"}, MeetingTextState::committed), true},
        {"a draft never replaces a committed one",
         utterance(1, 2, {"hello"}, MeetingTextState::committed), utterance(1, 2, {"hallo"}),
         false},
        {"the identical segment changes nothing", utterance(1, 2, {"hello"}),
         utterance(1, 2, {"hello"}), true},
    };
    for (const Case& c : cases) {
        store.reset();
        std::filesystem::remove_all(folder / "Vell One");
        store = open();
        wait(store->upsert(meetingNote));
        wait(store->updateLiveMeetingTranscript(meetingNote.id, header(1), c.stored,
                                                Date(700000200)));
        wait(store->updateLiveMeetingTranscript(meetingNote.id, header(2), c.incoming,
                                                Date(700000300)));
        EXPECT_EQ(liveSourceRows(meetingNote.id), 1) << c.name;
        EXPECT_EQ(storedSource(c.stored), c.incomingWins ? c.incoming : c.stored) << c.name;
        EXPECT_EQ(scalar("SELECT revision FROM meeting_live_documents"), 2) << c.name;
    }
}

TEST_F(LiveTranscriptTest, HeaderOnlyWritesFollowTheRevision) {
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(5), utterance(1, 1, {"hi"}),
                                            Date(700000200)));
    MeetingTranscript renamed = header(5);
    renamed.renameSpeaker("source:system", "Dana");
    renamed.revision = 5;
    wait(
        store->updateLiveMeetingTranscript(meetingNote.id, renamed, std::nullopt, Date(700000300)));
    EXPECT_EQ(wait(store->note(meetingNote.id))->meetingTranscript->speakerNames,
              (std::map<std::string, std::string>{{"source:system", "Dana"}}));
    EXPECT_EQ(wait(store->note(meetingNote.id))->updatedAt, Date(700000300));

    // Lower revisions, other sessions and unknown notes change nothing at all.
    const std::int64_t before = generation();
    const auto headerBefore = texts("SELECT payload FROM meeting_live_documents");
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(4), std::nullopt,
                                            Date(700000900)));
    auto foreign = utterance(2, 1, {"elsewhere"});
    foreign.sessionID = meeting_test::otherSession;
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(9), foreign, Date(700000900)));
    wait(store->updateLiveMeetingTranscript(noteID(9), header(9), utterance(3, 1, {"x"}),
                                            Date(700000900)));
    EXPECT_EQ(generation(), before);
    EXPECT_EQ(texts("SELECT payload FROM meeting_live_documents"), headerBefore);
    EXPECT_EQ(liveSourceRows(meetingNote.id), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM meeting_live_documents"), 1);
    EXPECT_EQ(wait(store->note(meetingNote.id))->updatedAt, Date(700000300));
}

TEST_F(LiveTranscriptTest, TheFinalTranscriptEndsTheLivePhaseUnlessItIsStale) {
    const auto first = utterance(1, 1, {"good", "morning"});
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(6), first, Date(700000200)));

    MeetingTranscript stale = header(5);
    stale.accept(utterance(2, 1, {"stale"}));
    stale.revision = 5;
    const auto kept = wait(store->updateMeetingTranscript(meetingNote.id, stale, Date(700000900)));
    EXPECT_EQ(kept, wait(store->note(meetingNote.id)));
    EXPECT_EQ(kept->meetingTranscript->revision, 6);
    EXPECT_EQ(liveSourceRows(meetingNote.id), 1);

    MeetingTranscript final = header(6);
    final.accept(first);
    final.transcriptionStatus = MeetingTranscriptionStatus::complete;
    final.revision = 6;
    const auto written =
        wait(store->updateMeetingTranscript(meetingNote.id, final, Date(700000100)));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->meetingTranscript, final);
    EXPECT_EQ(written->updatedAt, Date(700000200)); // the later of the two
    EXPECT_EQ(liveDocumentRows(meetingNote.id), 0);
    EXPECT_EQ(liveSourceRows(meetingNote.id), 0);
    EXPECT_EQ(wait(store->note(meetingNote.id)), written);
    EXPECT_EQ(texts("SELECT transcript FROM notes_fts"),
              std::vector<std::string>{final.plainText()});

    // Once complete, late live writes of the session are ignored.
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(9), utterance(3, 1, {"late"}),
                                            Date(700000900)));
    EXPECT_EQ(liveDocumentRows(meetingNote.id), 0);
    EXPECT_EQ(wait(store->note(meetingNote.id)), written);
    EXPECT_EQ(wait(store->updateMeetingTranscript(noteID(9), final, Date(1))), std::nullopt);
}

TEST_F(LiveTranscriptTest, AWholeNoteWriteEndsTheLiveRowsAndTheNextLiveWriteSeedsThemAgain) {
    const auto first = utterance(1, 1, {"first", "words"});
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(2), first, Date(700000200)));

    // Editing the contents keeps the live rows.
    (void)wait(store->updateContents(meetingNote.id, "Renamed sync", "typed", std::nullopt, "",
                                     Date(700000300)));
    EXPECT_EQ(liveSourceRows(meetingNote.id), 1);
    EXPECT_EQ(wait(store->note(meetingNote.id))->meetingTranscript->sources.size(), 1u);

    // Writing the hydrated note whole removes them; its document carries the live sources.
    const NoteDocument hydrated = *wait(store->note(meetingNote.id));
    wait(store->upsert(hydrated));
    EXPECT_EQ(liveDocumentRows(meetingNote.id), 0);
    EXPECT_EQ(wait(store->note(meetingNote.id)), hydrated);

    const auto second = utterance(2, 1, {"second", "part"});
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(2), second, Date(700000400)));
    EXPECT_EQ(liveSourceRows(meetingNote.id), 2);
    EXPECT_EQ(wait(store->note(meetingNote.id))->meetingTranscript->sources,
              (std::vector<MeetingLiveTranscriptSegment>{first, second}));

    // A header older than the stored transcript does not seed.
    wait(store->upsert(*wait(store->note(meetingNote.id))));
    wait(store->updateLiveMeetingTranscript(meetingNote.id, header(1), utterance(3, 1, {"old"}),
                                            Date(700000500)));
    EXPECT_EQ(liveDocumentRows(meetingNote.id), 0);
}

TEST_F(LiveTranscriptTest, ReadsAgreeWithTheInterfaceDefaultsThatFoldEachSegmentIntoTheNote) {
    auto other = makeOwnedActor<SQLiteStore>(
        folder / "other/vell.sqlite", std::nullopt, std::nullopt, 300,
        SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
    wait(other->upsert(meetingNote));
    struct Step {
        std::int64_t revision;
        std::optional<MeetingLiveTranscriptSegment> source;
        double at;
    };
    const Step steps[] = {
        {1, utterance(1, 1, {"one"}), 700000200},
        {2, utterance(1, 2, {"one", "two"}), 700000300},
        {3, utterance(2, 1, {"three"}), 700000250},
        {3, std::nullopt, 700000400},
        {4, utterance(1, 1, {"late", "draft"}), 700000500},
        {2, utterance(3, 1, {"stale"}), 700000600},
    };
    for (const Step& step : steps) {
        wait(store->updateLiveMeetingTranscript(meetingNote.id, header(step.revision), step.source,
                                                Date(step.at)));
        wait(other->NoteStoring::updateLiveMeetingTranscript(meetingNote.id, header(step.revision),
                                                             step.source, Date(step.at)));
        EXPECT_EQ(wait(store->note(meetingNote.id)), wait(other->note(meetingNote.id)))
            << "revision " << step.revision;
    }
    MeetingTranscript final = *wait(store->note(meetingNote.id))->meetingTranscript;
    final.transcriptionStatus = MeetingTranscriptionStatus::complete;
    EXPECT_EQ(
        wait(store->updateMeetingTranscript(meetingNote.id, final, Date(700000700))),
        wait(other->NoteStoring::updateMeetingTranscript(meetingNote.id, final, Date(700000700))));
}

} // namespace
} // namespace vell::storage
