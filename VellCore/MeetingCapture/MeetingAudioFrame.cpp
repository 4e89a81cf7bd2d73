#include "VellCore/MeetingCapture/MeetingAudioFrame.hpp"

#include <utility>

namespace vell {

MeetingAudioFrame::MeetingAudioFrame(
    SessionID sessionID, MeetingAudioTrackKind track, std::uint64_t sequenceNumber, Date capturedAt,
    double sampleRate, std::vector<float> samples, bool discontinuity,
    std::optional<MeetingMicrophoneProcessing> microphoneProcessing, MeetingAudioFrameEvent event)
    : MeetingAudioFrame(sessionID, track, sequenceNumber, capturedAt, sampleRate,
                        std::make_shared<const std::vector<float>>(std::move(samples)),
                        discontinuity, microphoneProcessing, event) {}

MeetingAudioFrame::MeetingAudioFrame(
    SessionID sessionID, MeetingAudioTrackKind track, std::uint64_t sequenceNumber, Date capturedAt,
    double sampleRate, Samples samples, bool discontinuity,
    std::optional<MeetingMicrophoneProcessing> microphoneProcessing, MeetingAudioFrameEvent event)
    : event_(event), sessionID_(sessionID), track_(track), sequenceNumber_(sequenceNumber),
      capturedAt_(capturedAt), sampleRate_(sampleRate), samples_(std::move(samples)),
      discontinuity_(discontinuity), microphoneProcessing_(microphoneProcessing) {}

std::span<const float> MeetingAudioFrame::samples() const {
    if (!samples_) {
        return {};
    }
    return {samples_->data(), samples_->size()};
}

} // namespace vell
