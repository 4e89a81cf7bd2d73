#include "VellCore/MeetingCapture/MeetingMicrophoneProcessing.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <array>
#include <utility>

namespace vell {

namespace {

constexpr std::array<std::pair<MeetingMicrophoneProcessing, std::string_view>, 2> processingNames{{
    {MeetingMicrophoneProcessing::appleVoiceProcessing, "appleVoiceProcessing"},
    {MeetingMicrophoneProcessing::unprocessedFallback, "unprocessedFallback"},
}};

constexpr std::array<std::pair<MeetingCaptureIssue, std::string_view>, 4> issueNames{{
    {MeetingCaptureIssue::systemAudioInterrupted, "systemAudioInterrupted"},
    {MeetingCaptureIssue::microphoneUnavailable, "microphoneUnavailable"},
    {MeetingCaptureIssue::droppedAudio, "droppedAudio"},
    {MeetingCaptureIssue::interrupted, "interrupted"},
}};

template <class E, std::size_t N>
std::optional<E> find(const std::array<std::pair<E, std::string_view>, N>& table,
                      std::string_view text) {
    for (const auto& [value, name] : table) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(MeetingMicrophoneProcessing processing) {
    return processingNames.at(static_cast<std::size_t>(processing)).second;
}

template <>
std::optional<MeetingMicrophoneProcessing>
fromRawValue<MeetingMicrophoneProcessing>(std::string_view text) {
    return find(processingNames, text);
}

void encode(JSONEncoder& encoder, MeetingMicrophoneProcessing processing) {
    encoder.rawValue(processing, processingNames);
}

void decode(const JSONDecoder& decoder, MeetingMicrophoneProcessing& processing) {
    decoder.rawValue(processing, processingNames);
}

std::string_view rawValue(MeetingCaptureIssue issue) {
    return issueNames.at(static_cast<std::size_t>(issue)).second;
}

template <>
std::optional<MeetingCaptureIssue> fromRawValue<MeetingCaptureIssue>(std::string_view text) {
    return find(issueNames, text);
}

void encode(JSONEncoder& encoder, MeetingCaptureIssue issue) {
    encoder.rawValue(issue, issueNames);
}

void decode(const JSONDecoder& decoder, MeetingCaptureIssue& issue) {
    decoder.rawValue(issue, issueNames);
}

} // namespace vell
