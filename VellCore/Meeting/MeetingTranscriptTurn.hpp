#pragma once

// One displayed turn of speech, produced by a meeting transcript's projection and never
// stored. Times are seconds after the transcript's `startedAt`. Lists of turns are keyed by
// `id`; equality compares every field.

#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/Meeting/TranscriptTimingPrecision.hpp"
#include "VellCore/Records/Identifiers.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vell {

struct MeetingTranscriptTurn {
    // Formed from the source segment's identity; the turn's identity in lists and views.
    std::string id{};
    // The source segment in which the turn begins.
    ArtifactID sourceID{};
    // Every source segment whose text the turn holds.
    std::vector<ArtifactID> sourceIDs{};
    MeetingAudioTrackKind track = MeetingAudioTrackKind::system;
    // Speaker key: "source:microphone", "source:system" or "system:" and a diarization label.
    std::string speakerID{};
    double startTime = 0;
    double endTime = 0;
    std::string text{};
    std::string unmodifiedText{};
    TranscriptTimingPrecision precision = TranscriptTimingPrecision::none;
    // The timed tokens of the turn (meeting time); empty unless `precision` is token.
    std::vector<TranscriptToken> tokens{};

    friend bool operator==(const MeetingTranscriptTurn& a, const MeetingTranscriptTurn& b);
};

// Transcript order: start time, then the track's raw value as text, then `id` as text.
bool transcriptOrderLess(const MeetingTranscriptTurn& a, const MeetingTranscriptTurn& b);

} // namespace vell

template <> struct std::hash<vell::MeetingTranscriptTurn> {
    std::size_t operator()(const vell::MeetingTranscriptTurn& value) const;
};
