#include "VellCore/Calendar/CalendarNoteAction.hpp"

#include "VellCore/Notes/NoteDocument.hpp"

namespace vell {

namespace {

CalendarNoteAction::Case action(const NoteDocument* note, bool isRecordingThisNote,
                                bool captureIsBusy) {
    if (isRecordingThisNote || (note != nullptr && CalendarNoteAction::hasRecorded(*note))) {
        return CalendarNoteAction::open;
    }
    return captureIsBusy ? CalendarNoteAction::unavailable : CalendarNoteAction::start;
}

} // namespace

CalendarNoteAction::CalendarNoteAction(const NoteDocument* note, bool isRecordingThisNote,
                                       bool captureIsBusy)
    : value(action(note, isRecordingThisNote, captureIsBusy)) {}

bool CalendarNoteAction::hasRecorded(const NoteDocument& note) {
    return note.meetingCaptureID.has_value() ||
           (note.meetingTranscript.has_value() && !note.meetingTranscript->sources.empty());
}

} // namespace vell
