#pragma once

// Removing the user's content together with its bookkeeping, and swapping a recorded audio
// file for a smaller one without overwriting a note or capture that changed meanwhile. Used by
// storage maintenance. Conformer: an actor (the database store); every operation is async, runs
// on the conformer's executor, is one write transaction that checks the stored state before it
// writes, and may fail with the store's errors (then nothing changed).

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <optional>

namespace vell::storage {

class LocalContentDeleting : public virtual Actor {
public:
    // Removes one dictation and its search row. Unknown ids change nothing.
    virtual Task<void> deleteDictationAndMetadata(UUID id) = 0;

    // Removes one note with its search row and (after the commit) its folder; with a capture id,
    // that capture and every analysis of it as well, whatever capture the note was linked to.
    virtual Task<void> deleteNoteAndLinkedMetadata(ArtifactID noteID,
                                                   std::optional<ArtifactID> meetingCaptureID) = 0;

    // Writes `replacement` in place of the stored capture only while the stored capture still
    // equals `expected`, and moves the linked notes that used the expected primary audio to the
    // replacement's. False, with nothing written, when the capture is gone or changed.
    virtual Task<bool> replaceMeetingAudio(MeetingCaptureArtifact expected,
                                           MeetingCaptureArtifact replacement) = 0;

    // Points a note at `replacementAudioFileURL` (absent removes the audio) after checking that
    // the note still uses `expectedAudioFileURL`; with `deletingMeetingCaptureID`, also drops
    // that capture row. Returns the note as written, or absent (nothing written) when a check
    // failed.
    virtual Task<std::optional<NoteDocument>>
    replaceNoteAudio(NoteDocument candidate, URL expectedAudioFileURL,
                     std::optional<URL> replacementAudioFileURL,
                     std::optional<ArtifactID> deletingMeetingCaptureID) = 0;
};

} // namespace vell::storage
