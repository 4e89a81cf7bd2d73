#pragma once

// The recognition settings one meeting was transcribed with. Stores what it is given: an
// absent recognition policy or live profile is left for the reader to interpret.

#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingRecognitionPolicy.hpp"
#include "VellCore/Recognition/LiveRecognitionProfile.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vell {

struct MeetingTranscriptionConfiguration {
    std::string asrModelID{};
    std::optional<std::string> language{};
    DictionarySnapshot dictionary{};
    VocabularyPolicy vocabularyPolicy = VocabularyPolicy::disabled;
    DictionaryStrength dictionaryStrength{};
    std::optional<MeetingRecognitionPolicy> recognitionPolicy{};
    std::optional<LiveRecognitionProfile> liveRecognitionProfile{};

    friend bool operator==(const MeetingTranscriptionConfiguration& a,
                           const MeetingTranscriptionConfiguration& b);
};

void encode(JSONEncoder& encoder, const MeetingTranscriptionConfiguration& value);
void decode(const JSONDecoder& decoder, MeetingTranscriptionConfiguration& value);

} // namespace vell

template <> struct std::hash<vell::MeetingTranscriptionConfiguration> {
    std::size_t operator()(const vell::MeetingTranscriptionConfiguration& value) const;
};
