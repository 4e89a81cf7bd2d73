#pragma once

// One recorded audio file on disk: the capture session that produced it, where it lies, when
// its audio begins, how long it lasts and its sample format. The input of every recognition,
// voice-activity and diarization step. It only points to the file; nothing here checks that the
// file exists or that the values are plausible. A plain value.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace vell {

struct CapturedAudioArtifact {
    ArtifactID id;
    // The capture session; transcripts of this audio carry the same session.
    SessionID sessionID;
    // Where the audio file lies (a file URL).
    URL fileURL;
    // Wall-clock time of the file's first sample.
    Date startedAt;
    // Length of the audio, seconds.
    double duration = 0;
    // Samples per second of each channel.
    double sampleRate = 0;
    // 1 for mono.
    std::int64_t channelCount = 0;

    friend bool operator==(const CapturedAudioArtifact&, const CapturedAudioArtifact&) = default;
};

// Keys are the field names; all seven written and required; other keys ignored.
void encode(JSONEncoder& encoder, const CapturedAudioArtifact& artifact);
void decode(const JSONDecoder& decoder, CapturedAudioArtifact& artifact);

} // namespace vell

template <> struct std::hash<vell::CapturedAudioArtifact> {
    std::size_t operator()(const vell::CapturedAudioArtifact& artifact) const noexcept;
};
