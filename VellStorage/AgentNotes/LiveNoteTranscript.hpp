#pragma once

// A meeting note as its readers see it while the meeting records: the transcript header kept in
// the live document row, with the live source rows merged in, in place of the transcript the
// note folder holds. The application's store and the helper's reader assemble live notes the
// same way, so both show an agent and the user the same transcript. Pure; any thread.

#include "VellCore/Meeting/MeetingLiveTranscriptSegment.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Notes/NoteDocument.hpp"

#include <cstdint>
#include <vector>

namespace vell::storage {

// `note` with `header` (whose own sources, if any, stay) accepting `sources` in order, the
// header's revision set to `liveRevision` (the merge's own increments dropped), the result as
// its meeting transcript and that transcript's plain text as its transcript. `updatedAt` is left
// to the caller.
NoteDocument withLiveTranscript(NoteDocument note, MeetingTranscript header,
                                const std::vector<MeetingLiveTranscriptSegment>& sources,
                                std::int64_t liveRevision);

} // namespace vell::storage
