#pragma once

// One prepared recognition session with a fixed configuration. Conformer: an actor of its own
// (sessions are shared by reference). The read-only members describe the session as it was
// prepared and never change; they may be read from any thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Dictation/VocabularyPlan.hpp"
#include "VellCore/Meeting/MeetingRecognitionPolicy.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Protocols/ModelPreparationProgressHandler.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

namespace vell {

class ASRTranscriptionSession : public virtual Actor {
public:
    virtual const ASRModelDescriptor& descriptor() const = 0;
    // How the session applies the vocabulary it was prepared with.
    virtual const VocabularyPlan& vocabularyPlan() const = 0;
    // Whether preparing the vocabulary failed (the session then runs without it).
    // Default: false.
    virtual bool vocabularyPreparationFailed() const;
    // How the session wants meeting audio cut into windows. Default: `defaultMeetingPolicy()`.
    virtual MeetingRecognitionPolicy meetingPolicy() const;

    // Recognises one meeting window. Default: `transcribe` with the same audio and handler, its
    // result or error unchanged: a model without special handling of meeting windows
    // recognises a window like any other audio.
    virtual Task<TranscriptArtifact>
    transcribeMeetingWindow(CapturedAudioArtifact audio, ModelPreparationProgressHandler progress);
    // Recognises the audio. Can fail with the engine's own error.
    virtual Task<TranscriptArtifact> transcribe(CapturedAudioArtifact audio,
                                                ModelPreparationProgressHandler progress) = 0;

    // 14 s of content, no context on either side, no previews, 0.2 s of end-point padding,
    // segment timing.
    static MeetingRecognitionPolicy defaultMeetingPolicy();
};

} // namespace vell
