#pragma once

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/Meeting/MeetingRecognitionRevision.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace vell {

// One unit of meeting recognition work: the audio of one track held in one file, the live
// recognition revision whose text it produces (if any), and whether its audio must first be
// confirmed to hold speech. Kept by the audio journal, written beside live speech chunks and
// worked through by recovery and analysis.
struct MeetingTranscriptionJob {
    MeetingAudioTrackKind track = MeetingAudioTrackKind::system;
    CapturedAudioArtifact audio;
    // Absent for work not tied to a live revision.
    std::optional<MeetingRecognitionRevision> recognition;
    // true: the consumer checks the audio for speech first. false and absent both ask for no
    // check but stay distinct values.
    std::optional<bool> requiresSpeechCheck;

    // The job's identity: its audio's. Two jobs over one audio artifact share it even when
    // their other fields differ. Never stored.
    const ArtifactID& id() const { return audio.id; }

    // All four fields; absent only equals absent.
    friend bool operator==(const MeetingTranscriptionJob&,
                           const MeetingTranscriptionJob&) = default;
};

// {"track": "system", "audio": {...}, "recognition": {...}, "requiresSpeechCheck": false};
// "track" and "audio" required, the optional two left out when absent and read as absent when
// missing or null.
void encode(JSONEncoder& encoder, const MeetingTranscriptionJob& job);
void decode(const JSONDecoder& decoder, MeetingTranscriptionJob& job);

} // namespace vell

template <> struct std::hash<vell::MeetingTranscriptionJob> {
    std::size_t operator()(const vell::MeetingTranscriptionJob& job) const noexcept;
};
