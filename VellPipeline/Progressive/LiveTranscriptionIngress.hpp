#pragma once

// What progressive dictation recognition needs of the live transcription that meetings use: a
// live transcriber fed through an ingress that queues frames per track. Progressive recognition
// builds one through a factory, so the meeting machinery plugs in without this module knowing
// it, and tests put a scripted one in its place.
//
// Threading: `receive` from any thread, never waits (it may be called under the caller's own
// lock); the async operations from any task.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/MeetingLiveTranscriptionSnapshot.hpp"
#include "VellCore/Dictation/PinnedASRSession.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/Meeting/MeetingLiveTranscriptSegment.hpp"
#include "VellCore/MeetingCapture/MeetingAudioFrame.hpp"
#include "VellCore/Recognition/LiveRecognitionProfile.hpp"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vell {

class ASREngine;
class StreamingVoiceActivityEngine;

class LiveTranscriptionIngress {
public:
    virtual ~LiveTranscriptionIngress() = default;

    // Enqueues the frame without waiting; when the track's queue is full the oldest frame is
    // dropped and the track is later reported with `frameQueueOverflow`.
    virtual void receive(const MeetingAudioFrame& frame) = 0;
    // Starts the transcriber's session preparation and returns without waiting for it.
    virtual Task<void> prepare() = 0;
    // Closes the queues, hands every queued frame to the transcriber, finishes it and returns
    // what it knows. Keeps the chunk folder. Does not throw.
    virtual Task<MeetingLiveTranscriptionSnapshot> finish(SessionID sessionID,
                                                          std::optional<Date> startedAt) = 0;
    // Stops the work; with `discardAudio` the stream's chunk folder (the lower-case session
    // identifier inside the chunks folder) is removed. Does not throw.
    virtual Task<void> cancel(bool discardAudio) = 0;
};

using FailureClassifier = std::function<std::optional<DiagnosticCause>(const std::exception&)>;

// Everything a live transcriber and its ingress are built with.
struct LiveTranscriptionSetup {
    std::shared_ptr<StreamingVoiceActivityEngine> vadEngine;
    std::shared_ptr<ASREngine> asr;
    DictionarySnapshot dictionary;
    VocabularyPolicy vocabularyPolicy = VocabularyPolicy::disabled;
    DictionaryStrength dictionaryStrength = DictionaryStrength::balanced();
    std::optional<std::string> transcriptionLanguage;
    std::filesystem::path chunksDirectory;
    std::set<MeetingAudioTrackKind> expectedTracks;
    std::optional<LiveRecognitionProfile> profile;
    bool allowsPreviews = false;
    std::optional<TaskHandle<PinnedASRSession>> preparedSession;
    std::function<Task<PinnedASRSession>()> recognitionSession;
    FailureClassifier failureClassifier;
    // Called on the transcriber's executor with every segment, drafts included.
    std::function<void(const MeetingLiveTranscriptSegment&)> onSegment;
    std::function<void(const std::string&)> onStatus;
    std::function<void(Date)> onSettled;
    std::size_t maximumBufferedFramesPerTrack = 0;
};

using LiveTranscriptionFactory =
    std::function<std::shared_ptr<LiveTranscriptionIngress>(LiveTranscriptionSetup)>;

} // namespace vell
