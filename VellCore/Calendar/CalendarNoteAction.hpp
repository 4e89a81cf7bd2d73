#pragma once

#include <cstddef>
#include <functional>

namespace vell {

class NoteDocument;

// What an event's row in the calendar screens offers for the event's meeting note.
struct CalendarNoteAction {
    enum Case {
        start,       // offer to start recording the event's meeting
        open,        // offer to open the event's note
        unavailable, // offer neither: a capture is busy
    };

    Case value = start;

    constexpr CalendarNoteAction(Case value) : value(value) {}

    // `note` is the note linked to the event, or nullptr when none exists. The note being
    // recorded, or one that holds a recording, opens; otherwise a busy capture makes the row
    // unavailable and an idle one offers to start. A note without a recording counts as none.
    CalendarNoteAction(const NoteDocument* note, bool isRecordingThisNote, bool captureIsBusy);

    // Whether the note holds a recording: a meeting capture, or a meeting transcript with at
    // least one live segment.
    static bool hasRecorded(const NoteDocument& note);

    friend constexpr bool operator==(CalendarNoteAction a, CalendarNoteAction b) {
        return a.value == b.value;
    }
};

} // namespace vell

template <> struct std::hash<vell::CalendarNoteAction> {
    std::size_t operator()(vell::CalendarNoteAction action) const noexcept {
        return std::hash<int>{}(static_cast<int>(action.value));
    }
};
