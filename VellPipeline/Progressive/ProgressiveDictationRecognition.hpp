#pragma once

// Recognises a dictation while the user is still speaking: the microphone buffers of one
// dictation go, on a synthetic gap-free clock, into one microphone track of live transcription;
// at the end `finish` assembles one transcript from the chunks recognised during capture plus
// those still pending, or returns nothing, which tells the caller to recognise the whole
// recording instead. It returns nothing whenever the streamed audio cannot be shown to match the
// recorded file or the live result is incomplete.
//
// Threading: shared between threads. `receive` runs on the recorder's capture thread and never
// waits beyond one short lock (the state lock, then the ingress's own; never the other way
// round). `finish` and `cancel` run on the shared background pool; `onMetrics` is called there.
// Calling order: construction, `receive` any number of times, `finish` (once with effect), then
// `cancel`; `cancel` may also come without `finish`.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"
#include "VellPipeline/Progressive/LiveTranscriptionIngress.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vell {

class ProgressiveDictationRecognition final {
public:
    // One report per finish that ran its checks.
    struct Metrics {
        std::int64_t completedDuringCapture = 0;
        // Segments of the live snapshot, drafts included; `completedDuringCapture` when finish
        // ended before a snapshot was taken.
        std::int64_t totalChunks = 0;
        double finishDuration = 0;
        bool usedFallback = true;
        // Streamed duration minus the recorded file's duration.
        double durationDelta = 0;
        double maximumTimingDeviation = 0;

        friend bool operator==(const Metrics&, const Metrics&) = default;
    };

    struct Configuration {
        std::shared_ptr<ASREngine> asr;
        // Also used for the speech check of pending chunks when it detects speech in whole
        // recordings too.
        std::shared_ptr<StreamingVoiceActivityEngine> vad;
        TaskHandle<PinnedASRSession> preparedSession;
        // Preferred over `preparedSession` when present.
        std::function<Task<PinnedASRSession>()> recognitionSession;
        DictionarySnapshot dictionary;
        VocabularyPolicy vocabularyPolicy = VocabularyPolicy::disabled;
        DictionaryStrength dictionaryStrength = DictionaryStrength::balanced();
        std::optional<std::string> language;
        std::filesystem::path chunksDirectory;
        LiveRecognitionProfile profile;
        FailureClassifier failureClassifier;
        std::function<void(const Metrics&)> onMetrics;
        // Builds the live transcriber and its ingress.
        LiveTranscriptionFactory makeIngress;
        // Times finishing; dates the assembled transcript (a wall clock).
        Clock* wallClock = nullptr;
    };

    static constexpr std::size_t maximumBufferedFrames = 2000;
    static constexpr const char* adapterSuffix = "+progressive-dictation-v1";

    explicit ProgressiveDictationRecognition(Configuration configuration);
    ~ProgressiveDictationRecognition();
    ProgressiveDictationRecognition(const ProgressiveDictationRecognition&) = delete;
    ProgressiveDictationRecognition& operator=(const ProgressiveDictationRecognition&) = delete;

    // The live stream's own identifier (its frames, its chunk folder); not the capture's.
    const SessionID& sessionID() const { return sessionID_; }

    // One mono buffer; `capturedAt` is the time of its first sample on the recorder's clock.
    // The buffer is shared, never copied, so it must not change afterwards: the type holds it
    // immutable. A null buffer counts as empty. Never throws.
    void receive(MeetingAudioFrame::Samples samples, double sampleRate, Date capturedAt);

    Task<std::optional<TranscriptArtifact>> finish(CapturedAudioArtifact audio);
    Task<void> cancel(bool discardAudio);

private:
    struct State {
        bool closed = false;
        bool finished = false;
        bool invalid = false;
        std::uint64_t sequence = 0;
        double duration = 0;
        std::optional<Date> nextFrameAt;
        std::optional<double> sampleRate;
        std::int64_t completedDuringCapture = 0;
        double maximumTimingDeviation = 0;
    };
    // Shared with the segment callback, so the callback reaches the state without the
    // recogniser.
    struct SharedState {
        std::mutex mutex;
        State value;
    };

    Task<std::optional<TranscriptArtifact>> finishOnPool(CapturedAudioArtifact audio);

    std::shared_ptr<SharedState> state_;
    SessionID sessionID_;
    // The zero of the stream clock: 1970-01-01 00:00:00 UTC.
    Date origin_;
    std::shared_ptr<LiveTranscriptionIngress> ingress_;
    TaskHandle<PinnedASRSession> preparedSession_;
    std::function<Task<PinnedASRSession>()> recognitionSession_;
    std::shared_ptr<StreamingVoiceActivityEngine> vad_;
    std::function<void(const Metrics&)> onMetrics_;
    Clock& wallClock_;
};

// Keys are the six field names, all required.
void encode(JSONEncoder& encoder, const ProgressiveDictationRecognition::Metrics& metrics);
void decode(const JSONDecoder& decoder, ProgressiveDictationRecognition::Metrics& metrics);

// The vocabulary effects of several transcripts of one recording, merged in list order: absent
// when none carries one; otherwise the first one's plan, the applied and matched terms of all
// (each term once, first appearance first), the summed timings, the first message and failed
// resource, and the state that says most (failed, then applied, then assistance used, then no
// change, then no terms, then not requested).
std::optional<VocabularyApplication>
mergedVocabularyApplication(const std::vector<TranscriptArtifact>& transcripts);

} // namespace vell
