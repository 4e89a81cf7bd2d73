#pragma once

// One speaker-diarization model, as its engine catalog describes it. Equal only when every
// field is equal.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vell {

struct DiarizationModelDescriptor {
    // A `DiarizationModelIDs` member; the record's identity.
    std::string id;
    std::string displayName;
    std::string detail;
    std::string runtime;
    // Largest number of speakers the model separates; absent for the pyannote models.
    std::optional<std::int64_t> maximumSpeakers;
    // Labels speakers while audio streams in.
    bool isStreaming = false;
    std::int64_t approximateDownloadBytes = 0;
    std::optional<std::int64_t> speedRating;
    std::optional<std::int64_t> accuracyRating;
    std::optional<bool> isRecommended;

    friend bool operator==(const DiarizationModelDescriptor&,
                           const DiarizationModelDescriptor&) = default;
};

// Keys are the field names; absent optionals are left out; non-optional keys are required.
void encode(JSONEncoder& encoder, const DiarizationModelDescriptor& descriptor);
void decode(const JSONDecoder& decoder, DiarizationModelDescriptor& descriptor);

} // namespace vell

template <> struct std::hash<vell::DiarizationModelDescriptor> {
    std::size_t operator()(const vell::DiarizationModelDescriptor& descriptor) const noexcept;
};
