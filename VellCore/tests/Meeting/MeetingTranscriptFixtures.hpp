#pragma once

// Small builders for meeting transcript tests: segments, tokens and documents with readable
// defaults.

#include "VellCore/Meeting/MeetingTranscript.hpp"

#include <string>
#include <vector>

namespace vell::meeting_test {

inline ArtifactID artifact(int n) {
    UUID::Bytes bytes{};
    bytes[15] = static_cast<std::uint8_t>(n);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    return ArtifactID{UUID(bytes)};
}

inline const SessionID session{*UUID::parse("5E55105E-0000-4000-8000-000000000001")};
inline const SessionID otherSession{*UUID::parse("5E55105E-0000-4000-8000-000000000002")};
inline const Date meetingStart(1000);

inline TranscriptToken token(std::string text, double start, double end) {
    TranscriptToken t{};
    t.text = std::move(text);
    t.startTime = start;
    t.endTime = end;
    t.confidence = 1;
    return t;
}

inline TranscriptArtifact transcript(std::string text, std::vector<TranscriptToken> tokens = {}) {
    TranscriptArtifact t{};
    t.unmodifiedText = text;
    t.text = std::move(text);
    t.tokens = std::move(tokens);
    t.sessionID = session;
    return t;
}

// Tokens " w1 w2 ..." of `words`, each word `length` seconds long starting at `starts`.
inline std::vector<TranscriptToken> words(const std::vector<std::string>& texts,
                                          const std::vector<double>& starts, double length = 0.4) {
    std::vector<TranscriptToken> result{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        result.push_back(token((i == 0 ? "" : " ") + texts[i], starts[i], starts[i] + length));
    }
    return result;
}

inline std::string joined(const std::vector<TranscriptToken>& tokens) {
    std::string text{};
    for (const auto& t : tokens) {
        text += t.text;
    }
    return text;
}

struct SegmentShape {
    int id = 1;
    MeetingAudioTrackKind track = MeetingAudioTrackKind::system;
    double offset = 0; // seconds after meetingStart
    double duration = 10;
    std::vector<TranscriptToken> tokens{};
    std::string text{}; // defaults to the joined token texts
    std::optional<MeetingRecognitionRevision> recognition{};
    std::optional<MeetingWordAlignment> alignment{};
    SessionID sessionID = session;
};

inline MeetingLiveTranscriptSegment segment(SegmentShape shape) {
    MeetingLiveTranscriptSegment s{};
    s.id = artifact(shape.id);
    s.recognition = shape.recognition;
    s.alignment = shape.alignment;
    s.sessionID = shape.sessionID;
    s.track = shape.track;
    s.startedAt = meetingStart + shape.offset;
    s.duration = shape.duration;
    s.transcript = transcript(shape.text.empty() ? joined(shape.tokens) : shape.text, shape.tokens);
    return s;
}

inline MeetingRecognitionRevision revision(int utterance, std::int64_t number,
                                           MeetingTextState state = MeetingTextState::draft,
                                           MeetingRecognitionRange content = {0, 10},
                                           std::optional<bool> contentOnly = std::nullopt) {
    return {.utteranceID = artifact(1000 + utterance),
            .number = number,
            .state = state,
            .content = content,
            .isUtteranceEnd = false,
            .textIsContentOnly = contentOnly};
}

inline MeetingTranscript document(MeetingSpeakerStatus speakerStatus = MeetingSpeakerStatus::off) {
    return MeetingTranscript({.sessionID = session,
                              .startedAt = meetingStart,
                              .speakerStatus = speakerStatus,
                              .transcriptionStatus = MeetingTranscriptionStatus::live});
}

} // namespace vell::meeting_test
