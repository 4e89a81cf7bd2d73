#pragma once

// How a speech recogniser wants meeting audio cut into recognition windows. Pure data: the
// constructor stores what it is given and users check `isValid()` before relying on it (a
// decoded policy may be invalid).

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/TranscriptTimingPrecision.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace vell {

struct MeetingRecognitionPolicy {
    // Seconds of each window whose recognised text the window contributes.
    double contentDuration = 0;
    // Seconds heard as context before the content span.
    double leftContext = 0;
    // Seconds heard as context after the content span.
    double rightContext = 0;
    // Spacing of interim results; absent when the recogniser gives none.
    std::optional<double> previewInterval{};
    // Audio after the content span of a window that ends at a detected end of speech.
    double endpointPadding = 0;
    // How exact the times of the recogniser's results are.
    TranscriptTimingPrecision timing = TranscriptTimingPrecision::none;

    // The policy for recognising completed audio in one batch.
    static const MeetingRecognitionPolicy& completedBatch();

    // The longest stretch of audio one recognition request carries.
    double maximumRequestDuration() const { return contentDuration + leftContext + rightContext; }
    bool isValid() const;

    friend bool operator==(const MeetingRecognitionPolicy&,
                           const MeetingRecognitionPolicy&) = default;
};

void encode(JSONEncoder& encoder, const MeetingRecognitionPolicy& value);
void decode(const JSONDecoder& decoder, MeetingRecognitionPolicy& value);

} // namespace vell

template <> struct std::hash<vell::MeetingRecognitionPolicy> {
    std::size_t operator()(const vell::MeetingRecognitionPolicy& value) const noexcept;
};
