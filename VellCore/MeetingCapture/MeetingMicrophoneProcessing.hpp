#pragma once

#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string_view>

namespace vell {

// How the microphone track of a meeting was processed.
enum class MeetingMicrophoneProcessing {
    appleVoiceProcessing, // through the system's voice processing (echo cancellation)
    unprocessedFallback,  // voice processing not used or not available: the plain microphone
};

std::string_view rawValue(MeetingMicrophoneProcessing processing);
// Exact, case-sensitive; nullopt for any other text.
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<MeetingMicrophoneProcessing>
fromRawValue<MeetingMicrophoneProcessing>(std::string_view text);

void encode(JSONEncoder& encoder, MeetingMicrophoneProcessing processing);
void decode(const JSONDecoder& decoder, MeetingMicrophoneProcessing& processing);

// A problem noticed while a meeting was recorded.
enum class MeetingCaptureIssue {
    systemAudioInterrupted, // the system-audio stream was interrupted
    microphoneUnavailable,  // the microphone could not be recorded
    droppedAudio,           // audio was lost while recording
    interrupted,            // the recording was cut off and recovered from its session files
};

std::string_view rawValue(MeetingCaptureIssue issue);
template <>
std::optional<MeetingCaptureIssue> fromRawValue<MeetingCaptureIssue>(std::string_view text);

void encode(JSONEncoder& encoder, MeetingCaptureIssue issue);
void decode(const JSONDecoder& decoder, MeetingCaptureIssue& issue);

} // namespace vell
