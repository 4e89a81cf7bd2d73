#pragma once

// One voice-activity model, as its engine catalog describes it. Equal only when every field
// is equal.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vell {

struct VADModelDescriptor {
    // A `VADModelIDs` member; the record's identity.
    std::string id;
    std::string displayName;
    std::string detail;
    std::string runtime;
    // Seconds of audio judged per frame (0.256 for the Silero model).
    double frameDuration = 0;
    std::int64_t approximateDownloadBytes = 0;
    // Ratings shown with the model (2 to 5 in the catalog).
    std::optional<std::int64_t> speedRating;
    std::optional<std::int64_t> accuracyRating;

    friend bool operator==(const VADModelDescriptor&, const VADModelDescriptor&) = default;
};

// Keys are the field names; absent optionals are left out; non-optional keys are required.
void encode(JSONEncoder& encoder, const VADModelDescriptor& descriptor);
void decode(const JSONDecoder& decoder, VADModelDescriptor& descriptor);

} // namespace vell

template <> struct std::hash<vell::VADModelDescriptor> {
    std::size_t operator()(const vell::VADModelDescriptor& descriptor) const noexcept;
};
