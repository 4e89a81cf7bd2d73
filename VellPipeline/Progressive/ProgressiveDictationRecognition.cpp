#include "VellPipeline/Progressive/ProgressiveDictationRecognition.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Dictation/TranscriptChunkJoiner.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/StreamingVoiceActivityEngine.hpp"
#include "VellCore/Protocols/VoiceActivityDetecting.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vell {

namespace {

using FailureReason = MeetingLiveTrackFailureReason;

// Seconds or hertz by which a measurement may pass a limit and still count as on it: the
// limits are written as decimal values the sums of binary doubles cannot hit exactly.
constexpr double boundarySlack = 1e-9;
constexpr double maximumRateChange = 0.5;
constexpr double maximumTimingDeviation = 0.002;
constexpr double shortestDelta = -0.04;
constexpr double longestDelta = 1.0;

bool isTolerated(FailureReason reason) {
    return reason == FailureReason::resultPersistenceFailed ||
           reason == FailureReason::asrChunkFailed ||
           reason == FailureReason::speechProducedNoTranscript;
}

bool isDraft(const MeetingLiveTranscriptSegment& segment) {
    return segment.recognition && segment.recognition->state == MeetingTextState::draft;
}

int stateRank(VocabularyApplicationState state) {
    switch (state) {
    case VocabularyApplicationState::failed:
        return 5;
    case VocabularyApplicationState::applied:
        return 4;
    case VocabularyApplicationState::assistanceUsed:
        return 3;
    case VocabularyApplicationState::noChange:
        return 2;
    case VocabularyApplicationState::noTerms:
        return 1;
    case VocabularyApplicationState::notRequested:
        return 0;
    }
    return 0;
}

void appendOnce(std::vector<std::string>& into, const std::vector<std::string>& terms) {
    for (const auto& term : terms) {
        if (std::find(into.begin(), into.end(), term) == into.end()) {
            into.push_back(term);
        }
    }
}

// A pending chunk recognised on the pinned session, without an empty-result retry.
Task<TranscriptArtifact> recogniseChunk(const MeetingTranscriptionJob& job,
                                        ASRTranscriptionSession& session) {
    ModelPreparationProgressHandler ignoreProgress = [](const ModelPreparationProgress&) {};
    co_return co_await session.transcribe(job.audio, std::move(ignoreProgress));
}

} // namespace

std::optional<VocabularyApplication>
mergedVocabularyApplication(const std::vector<TranscriptArtifact>& transcripts) {
    std::optional<VocabularyApplication> merged;
    for (const auto& transcript : transcripts) {
        if (!transcript.vocabularyApplication) {
            continue;
        }
        const auto& next = *transcript.vocabularyApplication;
        if (!merged) {
            merged = next;
            continue;
        }
        if (stateRank(next.state) > stateRank(merged->state)) {
            merged->state = next.state;
        }
        appendOnce(merged->appliedTerms, next.appliedTerms);
        if (next.matchedTerms) {
            if (!merged->matchedTerms) {
                merged->matchedTerms.emplace();
            }
            appendOnce(*merged->matchedTerms, *next.matchedTerms);
        }
        merged->timing.preparationDuration += next.timing.preparationDuration;
        merged->timing.inferenceDuration += next.timing.inferenceDuration;
        merged->timing.rescoringDuration += next.timing.rescoringDuration;
        if (!merged->message) {
            merged->message = next.message;
        }
        if (!merged->failedResourceModelID) {
            merged->failedResourceModelID = next.failedResourceModelID;
        }
        if (next.acousticReplacements) {
            if (!merged->acousticReplacements) {
                merged->acousticReplacements.emplace();
            }
            merged->acousticReplacements->insert(merged->acousticReplacements->end(),
                                                 next.acousticReplacements->begin(),
                                                 next.acousticReplacements->end());
        }
    }
    return merged;
}

ProgressiveDictationRecognition::ProgressiveDictationRecognition(Configuration configuration)
    : state_(std::make_shared<SharedState>()), sessionID_(UUID::random()),
      origin_(Date::fromUnixTime(0)), preparedSession_(std::move(configuration.preparedSession)),
      recognitionSession_(configuration.recognitionSession), vad_(configuration.vad),
      onMetrics_(std::move(configuration.onMetrics)), wallClock_(*configuration.wallClock) {
    LiveTranscriptionSetup setup;
    setup.vadEngine = configuration.vad;
    setup.asr = std::move(configuration.asr);
    setup.dictionary = std::move(configuration.dictionary);
    setup.vocabularyPolicy = configuration.vocabularyPolicy;
    setup.dictionaryStrength = configuration.dictionaryStrength;
    setup.transcriptionLanguage = std::move(configuration.language);
    setup.chunksDirectory = std::move(configuration.chunksDirectory);
    setup.expectedTracks = {MeetingAudioTrackKind::microphone};
    setup.profile = std::move(configuration.profile);
    setup.allowsPreviews = false;
    setup.preparedSession = preparedSession_;
    setup.recognitionSession = std::move(configuration.recognitionSession);
    setup.failureClassifier = std::move(configuration.failureClassifier);
    setup.onSegment = [state = state_](const MeetingLiveTranscriptSegment& segment) {
        std::lock_guard lock(state->mutex);
        if (!state->value.closed && !isDraft(segment)) {
            ++state->value.completedDuringCapture;
        }
    };
    setup.onStatus = [](const std::string&) {};
    setup.onSettled = [](Date) {};
    setup.maximumBufferedFramesPerTrack = maximumBufferedFrames;
    ingress_ = configuration.makeIngress(std::move(setup));

    spawn(sharedThreadPool(),
          [ingress = ingress_]() -> Task<void> { co_await ingress->prepare(); });
}

ProgressiveDictationRecognition::~ProgressiveDictationRecognition() = default;

void ProgressiveDictationRecognition::receive(MeetingAudioFrame::Samples samples, double sampleRate,
                                              Date capturedAt) {
    std::lock_guard lock(state_->mutex);
    State& state = state_->value;
    if (state.closed) {
        return;
    }
    if (!std::isfinite(sampleRate) || sampleRate <= 0 || !samples || samples->empty()) {
        state.invalid = true;
        return;
    }
    if (state.sampleRate &&
        std::abs(*state.sampleRate - sampleRate) > maximumRateChange + boundarySlack) {
        state.invalid = true;
    }
    if (state.nextFrameAt) {
        const double deviation = std::abs(capturedAt.timeIntervalSinceReferenceDate() -
                                          state.nextFrameAt->timeIntervalSinceReferenceDate());
        state.maximumTimingDeviation = std::max(state.maximumTimingDeviation, deviation);
        if (deviation > maximumTimingDeviation + boundarySlack) {
            state.invalid = true;
        }
    }
    const double seconds = static_cast<double>(samples->size()) / sampleRate;
    state.sampleRate = sampleRate;
    state.nextFrameAt = Date(capturedAt.timeIntervalSinceReferenceDate() + seconds);
    const MeetingAudioFrame frame(sessionID_, MeetingAudioTrackKind::microphone, state.sequence,
                                  Date(origin_.timeIntervalSinceReferenceDate() + state.duration),
                                  sampleRate, std::move(samples), false, std::nullopt,
                                  MeetingAudioFrameEvent::samples);
    ingress_->receive(frame);
    ++state.sequence;
    state.duration += seconds;
}

Task<void> ProgressiveDictationRecognition::cancel(bool discardAudio) {
    co_await resumeOn(sharedThreadPool());
    {
        std::lock_guard lock(state_->mutex);
        state_->value.closed = true;
    }
    co_await ingress_->cancel(discardAudio);
}

Task<std::optional<TranscriptArtifact>>
ProgressiveDictationRecognition::finish(CapturedAudioArtifact audio) {
    co_await resumeOn(sharedThreadPool());
    co_return co_await finishOnPool(std::move(audio));
}

Task<std::optional<TranscriptArtifact>>
ProgressiveDictationRecognition::finishOnPool(CapturedAudioArtifact audio) {
    const double started = wallClock_.now();
    State seen;
    {
        std::lock_guard lock(state_->mutex);
        seen = state_->value;
        state_->value.closed = true;
        state_->value.finished = true;
    }
    if (seen.finished) {
        co_return std::nullopt;
    }

    const double durationDelta = seen.duration - audio.duration;
    std::int64_t totalChunks = seen.completedDuringCapture;
    const auto report = [&](bool usedFallback) {
        if (onMetrics_) {
            onMetrics_(Metrics{seen.completedDuringCapture, totalChunks, wallClock_.now() - started,
                               usedFallback, durationDelta, seen.maximumTimingDeviation});
        }
    };

    const bool deltaInRange = durationDelta >= shortestDelta - boundarySlack &&
                              durationDelta <= longestDelta + boundarySlack;
    if (seen.invalid || !deltaInRange) {
        co_await ingress_->cancel(false);
        report(true);
        co_return std::nullopt;
    }

    // The snapshot is awaited in a task of its own, so the wait runs to its end even when this
    // task is cancelled; the cancellation stops the ingress instead, leaving the audio in place.
    auto snapshotTask = spawn(sharedThreadPool(), [ingress = ingress_, id = sessionID_]() {
        return ingress->finish(id, std::nullopt);
    });
    std::optional<MeetingLiveTranscriptionSnapshot> snapshot;
    {
        auto registration = onCancel([ingress = ingress_] {
            spawn(sharedThreadPool(),
                  [ingress]() -> Task<void> { co_await ingress->cancel(false); });
        });
        snapshot.emplace(co_await snapshotTask.value());
    }
    if (isCancelled()) {
        report(true);
        throw CancellationError();
    }
    totalChunks = static_cast<std::int64_t>(snapshot->segments().size());

    for (const auto& [track, health] : snapshot->trackHealth()) {
        for (const auto reason : health.failureReasons) {
            if (!isTolerated(reason)) {
                report(true);
                co_return std::nullopt;
            }
        }
    }

    std::optional<PinnedASRSession> pinned;
    try {
        if (recognitionSession_) {
            pinned = co_await recognitionSession_();
        } else {
            pinned = co_await preparedSession_.value();
        }
    } catch (...) {
        report(true);
        throw;
    }

    std::vector<MeetingLiveTranscriptSegment> segments;
    for (const auto& segment : snapshot->segments()) {
        if (!isDraft(segment)) {
            segments.push_back(segment);
        }
    }
    const auto& pending = snapshot->pendingJobs();
    const auto microphone = snapshot->trackHealth().find(MeetingAudioTrackKind::microphone);
    if (microphone == snapshot->trackHealth().end() ||
        microphone->second.speechChunkCount !=
            static_cast<std::int64_t>(segments.size() + pending.size())) {
        report(true);
        co_return std::nullopt;
    }

    auto* detector = dynamic_cast<VoiceActivityDetecting*>(vad_.get());
    for (const auto& job : pending) {
        if (isCancelled()) {
            report(true);
            throw CancellationError();
        }
        std::optional<TranscriptArtifact> transcript;
        bool skipped = false;
        std::exception_ptr failure;
        try {
            if (job.requiresSpeechCheck == true && detector != nullptr) {
                const auto speech = co_await detector->analyze(job.audio);
                skipped = !speech.containsSpeech;
            }
            if (!skipped) {
                transcript = co_await recogniseChunk(job, *pinned->session);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            report(true);
            if (isCancellation(failure)) {
                throw CancellationError();
            }
            co_return std::nullopt;
        }
        if (skipped) {
            continue;
        }
        if (transcript->completionReason == TranscriptCompletionReason::outputLimit ||
            text::trimmingWhitespacesAndNewlines(transcript->text).empty()) {
            report(true);
            co_return std::nullopt;
        }
        MeetingLiveTranscriptSegment segment;
        segment.id = job.audio.id;
        segment.recognition = job.recognition;
        segment.sessionID = sessionID_;
        segment.track = job.track;
        segment.startedAt = job.audio.startedAt;
        segment.duration = job.audio.duration;
        segment.transcript = std::move(*transcript);
        segments.push_back(std::move(segment));
    }
    if (segments.empty()) {
        report(true);
        co_return std::nullopt;
    }

    MeetingTranscript::Contents contents;
    contents.sessionID = sessionID_;
    contents.startedAt = origin_;
    contents.sources = segments;
    contents.speakerStatus = MeetingSpeakerStatus::off;
    contents.transcriptionStatus = MeetingTranscriptionStatus::live;
    const auto turns = MeetingTranscript(std::move(contents)).turns();

    std::vector<std::string_view> texts;
    std::vector<std::string_view> unmodifiedTexts;
    TranscriptArtifact artifact;
    for (const auto& turn : turns) {
        texts.push_back(turn.text);
        unmodifiedTexts.push_back(turn.unmodifiedText);
        artifact.tokens.insert(artifact.tokens.end(), turn.tokens.begin(), turn.tokens.end());
        artifact.segments.push_back(TranscriptSegment::make(
            turn.unmodifiedText, turn.text, turn.startTime, turn.endTime, std::nullopt));
    }
    artifact.text = TranscriptChunkJoiner::concatenate(texts);
    if (artifact.text.empty()) {
        report(true);
        co_return std::nullopt;
    }
    std::vector<TranscriptArtifact> transcripts;
    double processing = 0;
    double rawProcessing = 0;
    for (const auto& segment : segments) {
        processing += segment.transcript.processingDuration;
        rawProcessing += segment.transcript.rawASRProcessingDuration.value_or(
            segment.transcript.processingDuration);
        transcripts.push_back(segment.transcript);
    }
    artifact.id = ArtifactID{UUID::random()};
    artifact.sessionID = audio.sessionID;
    artifact.inputAudioID = audio.id;
    artifact.unmodifiedText = TranscriptChunkJoiner::concatenate(unmodifiedTexts);
    artifact.audioDuration = audio.duration;
    artifact.processingDuration = processing;
    artifact.rawASRProcessingDuration = rawProcessing;
    artifact.modelID = pinned->session->descriptor().id;
    artifact.adapterVersion = segments.front().transcript.adapterVersion + adapterSuffix;
    artifact.vocabularyApplication = mergedVocabularyApplication(transcripts);
    artifact.completionReason = TranscriptCompletionReason::endOfInput;
    artifact.commitState = ArtifactCommitState::committed;
    artifact.createdAt = Date(wallClock_.now());
    report(false);
    co_return artifact;
}

void encode(JSONEncoder& encoder, const ProgressiveDictationRecognition::Metrics& metrics) {
    encoder.field("completedDuringCapture", metrics.completedDuringCapture);
    encoder.field("totalChunks", metrics.totalChunks);
    encoder.field("finishDuration", metrics.finishDuration);
    encoder.field("usedFallback", metrics.usedFallback);
    encoder.field("durationDelta", metrics.durationDelta);
    encoder.field("maximumTimingDeviation", metrics.maximumTimingDeviation);
}

void decode(const JSONDecoder& decoder, ProgressiveDictationRecognition::Metrics& metrics) {
    decoder.field("completedDuringCapture", metrics.completedDuringCapture);
    decoder.field("totalChunks", metrics.totalChunks);
    decoder.field("finishDuration", metrics.finishDuration);
    decoder.field("usedFallback", metrics.usedFallback);
    decoder.field("durationDelta", metrics.durationDelta);
    decoder.field("maximumTimingDeviation", metrics.maximumTimingDeviation);
}

} // namespace vell
