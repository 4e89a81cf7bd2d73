#include "VellCore/Calendar/CalendarNoteAction.hpp"
#include "VellCore/Notes/NoteDocument.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

NoteDocument meetingNote(std::optional<MeetingTranscript> transcript,
                         std::optional<ArtifactID> captureID) {
    return NoteDocument(ArtifactID{UUID::random()}, NoteKind::meeting, "Standup", "", std::nullopt,
                        "", std::move(transcript), std::nullopt, captureID, std::nullopt,
                        std::nullopt, Date(0), Date(0));
}

MeetingTranscript transcriptWithSegments(std::size_t count) {
    const SessionID session{UUID::random()};
    MeetingTranscript transcript(
        MeetingTranscript::Contents{.sessionID = session, .startedAt = Date(0)});
    MeetingLiveTranscriptSegment segment;
    segment.sessionID = session;
    for (std::size_t i = 0; i < count; ++i) {
        segment.id = ArtifactID{UUID::random()};
        segment.startedAt = Date(static_cast<double>(i));
        transcript.sources.push_back(segment);
    }
    return transcript;
}

TEST(CalendarNoteAction, RecordedNotesOpenOtherwiseCaptureDecides) {
    const auto unrecorded = meetingNote(transcriptWithSegments(0), std::nullopt);
    const auto captured = meetingNote(std::nullopt, ArtifactID{UUID::random()});
    const auto transcribed = meetingNote(transcriptWithSegments(1), std::nullopt);
    const auto plain = meetingNote(std::nullopt, std::nullopt);
    struct Case {
        const char* name;
        const NoteDocument* note;
        bool isRecordingThisNote;
        bool captureIsBusy;
        CalendarNoteAction expected;
    };
    const Case cases[] = {
        {"being recorded, capture busy", &unrecorded, true, true, CalendarNoteAction::open},
        {"being recorded, no note yet", nullptr, true, true, CalendarNoteAction::open},
        {"has a capture, capture busy", &captured, false, true, CalendarNoteAction::open},
        {"has live segments, idle", &transcribed, false, false, CalendarNoteAction::open},
        {"empty transcript, idle", &unrecorded, false, false, CalendarNoteAction::start},
        {"empty transcript, busy", &unrecorded, false, true, CalendarNoteAction::unavailable},
        {"no transcript and no capture, busy", &plain, false, true,
         CalendarNoteAction::unavailable},
        {"no note, idle", nullptr, false, false, CalendarNoteAction::start},
        {"no note, busy", nullptr, false, true, CalendarNoteAction::unavailable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CalendarNoteAction(c.note, c.isRecordingThisNote, c.captureIsBusy), c.expected)
            << c.name;
    }
    EXPECT_FALSE(CalendarNoteAction::hasRecorded(unrecorded));
    EXPECT_FALSE(CalendarNoteAction::hasRecorded(plain));
    EXPECT_TRUE(CalendarNoteAction::hasRecorded(captured));
    EXPECT_TRUE(CalendarNoteAction::hasRecorded(transcribed));
}

} // namespace
} // namespace vell
