#include "VellPipeline/Dictation/DictationPipeline.hpp"

#include "VellCore/Concurrency/TaskGroup.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/SnippetExpander.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/DictionaryStoring.hpp"
#include "VellCore/Protocols/HistoryStoring.hpp"
#include "VellCore/Protocols/VoiceActivityDetecting.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellPipeline/Dictation/DictationCleanupStep.hpp"

#include <utility>

namespace vell {

namespace {

using Reason = DiagnosticCause::Reason;

constexpr const char* liveTranscriptMismatch = "The live transcript does not match this recording.";
constexpr const char* committedSessionMismatch =
    "The analyzed transcript does not belong to the committed capture session.";
constexpr const char* preparedSessionProvenanceMismatch =
    "Prepared-session policy or dictionary provenance does not match the request.";

// A supplied transcript is used only when it provably belongs to this recording, this model
// and a pinned session, and the recogniser consumed all of its input.
bool transcriptMatches(const DictationPipelineRequest& request, const std::string& modelID) {
    const auto& transcript = *request.recognizedTranscript;
    return request.preparedSession.has_value() && transcript.sessionID == request.audio.sessionID &&
           transcript.inputAudioID == request.audio.id && transcript.modelID == modelID &&
           transcript.completionReason == TranscriptCompletionReason::endOfInput;
}

struct Dictionary {
    std::vector<DictionaryTerm> terms;
    std::string revision;
};

// Both reads run at once; an error of either cancels and awaits the other before it is passed
// on.
Task<Dictionary> readDictionary(DictionaryStoring& store) {
    Dictionary dictionary;
    auto body = [&](TaskGroup<void>& group) -> Task<void> {
        group.add([&]() -> Task<void> { dictionary.terms = co_await store.terms(); });
        group.add([&]() -> Task<void> { dictionary.revision = co_await store.revision(); });
        for (;;) {
            const bool finishedOne = co_await group.next();
            if (!finishedOne) {
                break;
            }
        }
    };
    co_await withTaskGroup<void>(sharedThreadPool(), std::move(body));
    co_return dictionary;
}

} // namespace

DictationPipeline::DictationPipeline(DictionaryStoring& dictionaryStore,
                                     HistoryStoring& historyStore,
                                     VoiceActivityDetecting& voiceActivityDetector,
                                     Clock& wallClock)
    : dictionaryStore_(dictionaryStore), historyStore_(historyStore),
      voiceActivityDetector_(voiceActivityDetector), wallClock_(wallClock),
      executor_(sharedThreadPool()) {}

Task<DictationPipelineOutput> DictationPipeline::process(DictationPipelineRequest request) {
    co_await resumeOn(executor_);
    auto audio = request.audio;
    auto progress = request.progress;
    auto analysed = co_await analysis(std::move(request));
    co_return co_await commitPhase(std::move(analysed), std::move(audio), std::move(progress));
}

Task<DictationPipelineOutput> DictationPipeline::analyze(DictationPipelineRequest request) {
    co_await resumeOn(executor_);
    co_return co_await analysis(std::move(request));
}

Task<DictationPipelineOutput> DictationPipeline::commit(DictationPipelineOutput output,
                                                        CapturedAudioArtifact audio,
                                                        PipelineProgressHandler progress) {
    co_await resumeOn(executor_);
    co_return co_await commitPhase(std::move(output), std::move(audio), std::move(progress));
}

Task<DictationPipelineOutput> DictationPipeline::analysis(DictationPipelineRequest request) {
    if (!request.progress) {
        request.progress = [](const PipelineProgress&) {};
    }
    const auto report = request.progress;
    // Preparation and recognition progress of the engine and the session, as the pipeline's.
    const ModelPreparationProgressHandler forward =
        [report](const ModelPreparationProgress& value) {
            report(PipelineProgress::preparingModel(value));
        };
    report(PipelineProgress::validatingAudio());
    const auto& audio = request.audio;
    const std::string modelID = request.engine->descriptor().id;

    if (!request.recognizedTranscript) {
        const auto speech = co_await voiceActivityDetector_.analyze(audio);
        if (!speech.containsSpeech) {
            throw VellError::noSpeechDetected();
        }
    } else if (!transcriptMatches(request, modelID)) {
        throw VellError::storageFailure(liveTranscriptMismatch,
                                        DiagnosticCause::plain(Reason::captureIdentityMismatch));
    }

    std::shared_ptr<ASRTranscriptionSession> session;
    std::string dictionaryRevision;
    if (request.preparedSession) {
        const auto& pinned = *request.preparedSession;
        session = pinned.session;
        const std::string& sessionModel = session->descriptor().id;
        if (sessionModel != modelID) {
            throw VellError::modelUnavailable("The prepared session belongs to " + sessionModel +
                                                  ", not " + modelID + ".",
                                              DiagnosticCause::plain(Reason::modelSessionMismatch));
        }
        const auto& plan = session->vocabularyPlan();
        if (plan.policy != request.vocabularyPolicy ||
            pinned.dictionaryStrength != request.dictionaryStrength ||
            plan.dictionaryRevision != pinned.dictionary.revision) {
            throw VellError::vocabularyFailure(
                modelID, plan.mechanism, pinned.dictionary.revision,
                preparedSessionProvenanceMismatch,
                DiagnosticCause::plain(Reason::vocabularySessionMismatch));
        }
        dictionaryRevision = pinned.dictionary.revision;
    } else {
        auto dictionary = co_await readDictionary(dictionaryStore_);
        checkCancellation();
        dictionaryRevision = dictionary.revision;
        DictionarySnapshot snapshot{std::move(dictionary.revision), std::move(dictionary.terms)};
        auto configuration = ASRSessionConfiguration::fromDictionary(
            std::move(snapshot), request.vocabularyPolicy, request.dictionaryStrength,
            request.transcriptionLanguage);
        session = co_await request.engine->prepareSession(std::move(configuration), forward);
    }

    const VocabularyPlan vocabularyPlan = session->vocabularyPlan();
    report(PipelineProgress::transcribing());

    TranscriptArtifact transcript;
    if (request.recognizedTranscript) {
        transcript = *request.recognizedTranscript;
    } else {
        transcript = co_await session->transcribe(audio, forward);
    }
    checkCancellation();

    const std::string trimmed(text::trimmingWhitespacesAndNewlines(transcript.text));
    if (trimmed.empty()) {
        throw VellError::emptyTranscript();
    }
    static const SnippetExpander noSnippets;
    const SnippetExpander& snippets = request.snippets ? *request.snippets : noSnippets;
    const auto whole = snippets.wholeMatch(trimmed);

    DictationExecutionPlan::Inputs inputs;
    inputs.sessionID = audio.sessionID;
    inputs.asrModelID = modelID;
    inputs.dictionaryRevision = dictionaryRevision;
    inputs.vocabularyPlan = vocabularyPlan;
    inputs.style = request.dictationStyle;
    inputs.transcriptionLanguage = request.transcriptionLanguage;
    inputs.textIsSnippetTrigger = whole.has_value();
    inputs.cleanupModelID = request.cleanupModelID;
    const auto plan = DictationExecutionPlan::planned(inputs, PipelineRunID{UUID::random()},
                                                      Date(wallClock_.now()));
    const DictationStyle style = plan.dictationStyle.value_or(DictationStyle::none);
    const bool cleanupWanted = plan.cleanupModelID.has_value();

    std::string finalText;
    std::optional<std::int64_t> spokenWordCount;
    DictationCleanupStepResult cleanup{trimmed, std::nullopt, std::nullopt, std::nullopt};
    if (cleanupWanted) {
        cleanup = co_await applyDictationCleanup(
            trimmed, style, request.cleanupEngine, request.cleanupPreparation,
            request.cleanupModelID, request.cleanupModelRevision, request.progress, wallClock_);
        auto expansion = snippets.expand(cleanup.text);
        if (expansion.count > 0) {
            spokenWordCount = countWords(cleanup.text);
        }
        finalText = std::move(expansion.text);
    } else if (whole) {
        finalText = whole->expansion;
        spokenWordCount = countWords(trimmed);
    } else {
        auto expansion = snippets.expand(trimmed);
        if (expansion.count > 0) {
            spokenWordCount = countWords(trimmed);
        }
        finalText = std::move(expansion.text);
    }

    auto record = DictationRecord::make(
        UUID::random(), audio.sessionID, plan.id, Date(wallClock_.now()), transcript.unmodifiedText,
        trimmed, finalText, modelID, audio.fileURL, audio.duration, transcript.processingDuration,
        transcript.confidence, {}, transcript.nativeVocabularyTermsApplied,
        transcript.vocabularyApplication, cleanupWanted ? cleanup.provenance : std::nullopt,
        spokenWordCount);

    DictationPipelineOutput output{
        plan,
        std::move(transcript),
        std::move(finalText),
        {},
        std::move(record),
        DictationHistoryPersistence::notAttempted(),
        cleanupWanted ? cleanup.failureReason : std::nullopt,
        std::nullopt,
        cleanupWanted ? cleanup.cause : std::nullopt,
    };
    co_return output;
}

Task<DictationPipelineOutput> DictationPipeline::commitPhase(DictationPipelineOutput output,
                                                             CapturedAudioArtifact audio,
                                                             PipelineProgressHandler progress) {
    const auto& session = audio.sessionID;
    if (output.plan.sessionID != session || output.transcript.sessionID != session ||
        output.record.sessionID != session) {
        throw VellError::storageFailure(committedSessionMismatch,
                                        DiagnosticCause::plain(Reason::captureIdentityMismatch));
    }
    // An output that was saved before is not offered again: the store would meet the same
    // record id a second time.
    if (output.historyPersistence.persistenceCase() == DictationHistoryPersistence::Case::saved) {
        co_return output;
    }
    DictationRecord record = output.record;
    record.sessionID = audio.sessionID;
    record.audioFileURL = audio.fileURL;
    record.audioDuration = audio.duration;
    output.record = record;

    if (progress) {
        progress(PipelineProgress::saving());
    }
    std::exception_ptr failure;
    try {
        co_await historyStore_.append(std::move(record));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && isCancellation(failure)) {
        std::rethrow_exception(failure);
    }
    if (!failure) {
        output.historyPersistence = DictationHistoryPersistence::saved();
        output.historyFailureCause.reset();
        co_return output;
    }
    std::string message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    output.historyPersistence = DictationHistoryPersistence::failed(std::move(message));
    output.historyFailureCause = historyFailureCause(classifyFailure(failure));
    co_return output;
}

} // namespace vell
