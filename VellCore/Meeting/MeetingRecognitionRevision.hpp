#pragma once

// The tag that tells which live recognition result replaces which: every result of one
// utterance carries the same `utteranceID` and a rising `number`, is a draft or committed, and
// stands for the `content` part of its window (seconds from the start of the window's audio).

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingTextState.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace vell {

// A span of seconds; stored as given (the end may lie before the start).
struct MeetingRecognitionRange {
    double start = 0;
    double end = 0;

    friend bool operator==(const MeetingRecognitionRange&,
                           const MeetingRecognitionRange&) = default;
};

struct MeetingRecognitionRevision {
    ArtifactID utteranceID{};
    // 1 for the first revision of an utterance, one higher for each later one.
    std::int64_t number = 0;
    MeetingTextState state = MeetingTextState::draft;
    MeetingRecognitionRange content{};
    bool isUtteranceEnd = false;
    // True when the text and tokens belong entirely to `content`; absent when not stated.
    std::optional<bool> textIsContentOnly{};

    friend bool operator==(const MeetingRecognitionRevision&,
                           const MeetingRecognitionRevision&) = default;
};

void encode(JSONEncoder& encoder, const MeetingRecognitionRange& value);
void decode(const JSONDecoder& decoder, MeetingRecognitionRange& value);
void encode(JSONEncoder& encoder, const MeetingRecognitionRevision& value);
void decode(const JSONDecoder& decoder, MeetingRecognitionRevision& value);

} // namespace vell

template <> struct std::hash<vell::MeetingRecognitionRange> {
    std::size_t operator()(const vell::MeetingRecognitionRange& value) const noexcept;
};
template <> struct std::hash<vell::MeetingRecognitionRevision> {
    std::size_t operator()(const vell::MeetingRecognitionRevision& value) const noexcept;
};
