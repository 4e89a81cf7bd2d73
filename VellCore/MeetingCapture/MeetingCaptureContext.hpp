#pragma once

#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingTranscriptionConfiguration.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vell {

// What a meeting capture was started with. The capture keeps it (in the audio journal while
// recording, in the finished capture afterwards) so that an interrupted or deferred meeting is
// transcribed with the settings it was recorded with. The last five fields are optional because
// older stored contexts lack them; a context made by the constructor always has a dictionary, a
// vocabulary policy and a dictionary strength.
struct MeetingCaptureContext {
    // The note of the meeting.
    ArtifactID noteID;
    // The recognition model and the revision of its installed assets.
    std::string modelID;
    std::string assetRevision;
    std::string language;
    std::optional<std::string> diarizationModelID;
    // Keep the recorded audio once the meeting has been processed successfully.
    std::optional<bool> retainAudioAfterSuccess;
    // The user's dictionary frozen at the start.
    std::optional<DictionarySnapshot> dictionary;
    std::optional<VocabularyPolicy> vocabularyPolicy;
    std::optional<DictionaryStrength> dictionaryStrength;

    MeetingCaptureContext() = default;
    MeetingCaptureContext(ArtifactID noteID, std::string modelID, std::string assetRevision,
                          std::string language, std::optional<std::string> diarizationModelID,
                          std::optional<bool> retainAudioAfterSuccess,
                          DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
                          DictionaryStrength dictionaryStrength);

    // The recognition settings of the meeting: the model and language, and the vocabulary
    // settings, where a missing one means no vocabulary help (the empty dictionary, the policy
    // "disabled" and strength 0, not the balanced default). No live window policy or profile.
    MeetingTranscriptionConfiguration transcriptionConfiguration() const;

    // All nine fields; texts by canonical equivalence; absent only equals absent.
    friend bool operator==(const MeetingCaptureContext& a, const MeetingCaptureContext& b);
};

// Keys are the field names. "noteID", "modelID", "assetRevision" and "language" are always
// written and required; the others are written only when present and read as absent when
// missing or null.
void encode(JSONEncoder& encoder, const MeetingCaptureContext& context);
void decode(const JSONDecoder& decoder, MeetingCaptureContext& context);

} // namespace vell

template <> struct std::hash<vell::MeetingCaptureContext> {
    std::size_t operator()(const vell::MeetingCaptureContext& context) const noexcept;
};
