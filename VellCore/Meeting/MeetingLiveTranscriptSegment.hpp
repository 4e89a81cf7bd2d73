#pragma once

// One live-recognised window of one meeting track: the recognition result (`transcript`, times
// in seconds from `startedAt`), which revision of which utterance it is, and the word timing
// of its text. Stored beside the chunk audio and as a meeting transcript's sources; a change
// to the window (a committed revision, word alignment) is a new value.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/Meeting/MeetingRecognitionRevision.hpp"
#include "VellCore/Meeting/MeetingWordAlignment.hpp"
#include "VellCore/Records/Identifiers.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

namespace vell {

struct MeetingLiveTranscriptSegment {
    ArtifactID id{};
    std::optional<MeetingRecognitionRevision> recognition{};
    std::optional<MeetingWordAlignment> alignment{};
    SessionID sessionID{};
    MeetingAudioTrackKind track = MeetingAudioTrackKind::system;
    // Start of the window on the recording timeline.
    Date startedAt{};
    // Length of the window, seconds.
    double duration = 0;
    TranscriptArtifact transcript{};

    // Builds a segment the way producers do, the identity and timing first.
    static MeetingLiveTranscriptSegment make(ArtifactID id, SessionID sessionID,
                                             MeetingAudioTrackKind track, Date startedAt,
                                             double duration, TranscriptArtifact transcript,
                                             std::optional<MeetingRecognitionRevision> recognition,
                                             std::optional<MeetingWordAlignment> alignment) {
        return MeetingLiveTranscriptSegment{.id = id,
                                            .recognition = std::move(recognition),
                                            .alignment = std::move(alignment),
                                            .sessionID = sessionID,
                                            .track = track,
                                            .startedAt = startedAt,
                                            .duration = duration,
                                            .transcript = std::move(transcript)};
    }

    // A copy with `alignment` replaced (nullopt clears it).
    MeetingLiveTranscriptSegment
    withAlignment(std::optional<MeetingWordAlignment> newAlignment) const {
        MeetingLiveTranscriptSegment copy = *this;
        copy.alignment = std::move(newAlignment);
        return copy;
    }

    friend bool operator==(const MeetingLiveTranscriptSegment&,
                           const MeetingLiveTranscriptSegment&) = default;
};

void encode(JSONEncoder& encoder, const MeetingLiveTranscriptSegment& value);
void decode(const JSONDecoder& decoder, MeetingLiveTranscriptSegment& value);

} // namespace vell

template <> struct std::hash<vell::MeetingLiveTranscriptSegment> {
    std::size_t operator()(const vell::MeetingLiveTranscriptSegment& value) const;
};
