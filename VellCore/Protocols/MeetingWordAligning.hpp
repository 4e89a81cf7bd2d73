#pragma once

// A forced aligner that times the words of a known text in meeting audio. Conformer: an
// actor. `modelID()` and `supports()` depend only on the model and may be called from any
// thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Protocols/ModelResourceReleasing.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vell {

class MeetingWordAligning : public virtual ModelResourceReleasing {
public:
    // The aligner's model identifier.
    virtual std::string modelID() const = 0;
    // Whether the aligner handles `language` (absent: no language chosen).
    virtual bool supports(const std::optional<std::string>& language) const = 0;
    // The timed words of `text` in `audio`. Can fail with the aligner's own error.
    virtual Task<std::vector<TranscriptToken>> align(CapturedAudioArtifact audio, std::string text,
                                                     std::optional<std::string> language) = 0;
};

} // namespace vell
