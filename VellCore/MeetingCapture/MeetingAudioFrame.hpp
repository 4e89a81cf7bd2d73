#pragma once

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/MeetingCapture/MeetingMicrophoneProcessing.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vell {

// What a meeting audio frame is.
enum class MeetingAudioFrameEvent {
    samples,       // an ordinary frame with audio samples
    sourceStopped, // the track's source stopped; no samples, `discontinuity` set
    paused,        // a recording pause; no samples, `capturedAt` is the pause's position
};

// One block of mono audio (or one marker) on one track of a meeting or dictation session.
// Frames are made on audio delivery threads and handed to several consumers (live
// transcription, the audio journal, speaker separation): every copy shares one immutable sample
// buffer, so handing a frame on never copies its samples. Never stored, compared or hashed.
class MeetingAudioFrame {
public:
    using Samples = std::shared_ptr<const std::vector<float>>;

    MeetingAudioFrame(SessionID sessionID, MeetingAudioTrackKind track,
                      std::uint64_t sequenceNumber, Date capturedAt, double sampleRate,
                      std::vector<float> samples, bool discontinuity,
                      std::optional<MeetingMicrophoneProcessing> microphoneProcessing,
                      MeetingAudioFrameEvent event);
    // The same with a buffer that is already shared (a null buffer holds no samples).
    MeetingAudioFrame(SessionID sessionID, MeetingAudioTrackKind track,
                      std::uint64_t sequenceNumber, Date capturedAt, double sampleRate,
                      Samples samples, bool discontinuity,
                      std::optional<MeetingMicrophoneProcessing> microphoneProcessing,
                      MeetingAudioFrameEvent event);

    MeetingAudioFrameEvent event() const { return event_; }
    const SessionID& sessionID() const { return sessionID_; }
    MeetingAudioTrackKind track() const { return track_; }
    // Position on its track: consecutive frames of a track differ by exactly 1.
    std::uint64_t sequenceNumber() const { return sequenceNumber_; }
    // Time of the first sample on the recording timeline.
    Date capturedAt() const { return capturedAt_; }
    double sampleRate() const { return sampleRate_; }
    // Empty for `sourceStopped` and `paused` frames.
    std::span<const float> samples() const;
    const Samples& sharedSamples() const { return samples_; }
    // The producer could not deliver this frame seamlessly after the previous one.
    bool discontinuity() const { return discontinuity_; }
    // For microphone sample frames: how the signal was processed.
    const std::optional<MeetingMicrophoneProcessing>& microphoneProcessing() const {
        return microphoneProcessing_;
    }

private:
    MeetingAudioFrameEvent event_;
    SessionID sessionID_;
    MeetingAudioTrackKind track_;
    std::uint64_t sequenceNumber_;
    Date capturedAt_;
    double sampleRate_;
    Samples samples_;
    bool discontinuity_;
    std::optional<MeetingMicrophoneProcessing> microphoneProcessing_;
};

} // namespace vell
