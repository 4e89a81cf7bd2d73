#include "VellCrashDiagnostics/Classification/AppFailureClassifier.hpp"
#include "VellCrashDiagnostics/Classification/RuntimeFailureClassification.hpp"

#include "VellCohereASR/CohereTranscribeError.hpp"
#include "VellCore/Calendar/GoogleCalendarError.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/ModelManifestCatalog.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"
#include "VellQwenASR/QwenFailureClassification.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
using Cause = std::optional<DiagnosticCause>;

std::string describe(const Cause& cause) {
    if (!cause) {
        return "no cause";
    }
    std::string text = std::string(rawValue(cause->reason())) + "/" +
                       std::string(rawValue(cause->domain()));
    if (cause->code()) {
        text += "/" + std::to_string(*cause->code());
    }
    return text;
}

struct Case {
    const char* name;
    std::function<std::exception_ptr()> error;
    Cause expected;
};

template <class E> std::function<std::exception_ptr()> raise(std::function<E()> make) {
    return [make] { return std::make_exception_ptr(make()); };
}

std::exception_ptr errnoError(int code) {
    return std::make_exception_ptr(std::system_error(code, std::generic_category(), "io"));
}

TEST(AppFailureClassifier, ModuleErrorsClassifyByCase) {
    const DiagnosticCause timeout(Reason::networkTimeout, Domain::url, 28);
    const DiagnosticCause cancelledTransfer(Reason::transport, Domain::url, 42);
    const Case cases[] = {
        {"calendar request with a reportable cause",
         raise<GoogleCalendarError>([&] { return GoogleCalendarError::requestFailed("x", timeout); }),
         timeout},
        {"calendar request whose cause is an expected outcome",
         raise<GoogleCalendarError>([] {
             return GoogleCalendarError::requestFailed("x", DiagnosticCause::plain(Reason::expectedOutcome));
         }),
         std::nullopt},
        {"calendar authorization with a cancelled transfer",
         raise<GoogleCalendarError>([&] {
             return GoogleCalendarError::authorizationFailed("x", cancelledTransfer);
         }),
         std::nullopt},
        {"calendar request without a cause",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::requestFailed("x", {}); }),
         DiagnosticCause::plain(Reason::unavailable)},
        {"calendar authorization without a cause",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::authorizationFailed("x", {}); }),
         DiagnosticCause::plain(Reason::unavailable)},
        {"calendar configuration missing",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::configurationMissing(); }),
         DiagnosticCause::plain(Reason::calendarConfigurationMissing)},
        {"calendar sign-in cancelled",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::authorizationCancelled(); }),
         std::nullopt},
        {"calendar sign-in again",
         raise<GoogleCalendarError>([] { return GoogleCalendarError::reauthenticationRequired(); }),
         std::nullopt},
        {"manifest undecodable",
         raise<ModelManifestCatalog::LoadFailure>(
             [] { return ModelManifestCatalog::LoadFailure::undecodable("a.json", "bad"); }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"manifest folder missing",
         raise<ModelManifestCatalog::LoadFailure>(
             [] { return ModelManifestCatalog::LoadFailure::resourceDirectoryMissing(); }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"coupling cycle",
         raise<ModelManifestCatalog::CouplingFailure>(
             [] { return ModelManifestCatalog::CouplingFailure::cycle({"a", "b", "a"}); }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"coupling missing resource",
         raise<ModelManifestCatalog::CouplingFailure>(
             [] { return ModelManifestCatalog::CouplingFailure::missingResource("a", "b"); }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"note store schema",
         raise<AgentNoteStoreError>([] { return AgentNoteStoreError::incompatibleSchema(21); }),
         DiagnosticCause::plain(Reason::storageSchemaUnsupported)},
        {"note store unavailable",
         raise<AgentNoteStoreError>([] { return AgentNoteStoreError::databaseUnavailable(); }),
         DiagnosticCause::plain(Reason::storageOpenFailed)},
        {"note not found",
         raise<AgentNoteStoreError>([] { return AgentNoteStoreError::noteNotFound(); }),
         std::nullopt},
        {"stale cursor",
         raise<AgentNoteStoreError>([] { return AgentNoteStoreError::staleCursor(); }),
         std::nullopt},
        {"invalid request",
         raise<AgentNoteStoreError>([] { return AgentNoteStoreError::invalidRequest("limit"); }),
         std::nullopt},
        {"recogniser on an unsupported platform is expected, so not reported",
         raise<SpeechRecognizerError>(
             [] { return SpeechRecognizerError(SpeechRecognizerFailure::platformNotSupported); }),
         std::nullopt},
        {"offline diarization found no speech",
         raise<OfflineDiarizationError>(
             [] { return OfflineDiarizationError(OfflineDiarizationFailure::noSpeechDetected); }),
         std::nullopt},
        {"cohere token limit",
         raise<CohereTranscribeError>([] { return CohereTranscribeError::tokenLimitReached(); }),
         DiagnosticCause::plain(Reason::modelOutputLimit)},
        {"qwen tokenizer",
         raise<QwenRuntimeError>(
             [] { return QwenRuntimeError(Reason::modelTokenizerInvalid, "tokenizer"); }),
         DiagnosticCause::plain(Reason::modelTokenizerInvalid)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(AppFailureClassifier::cause(c.error())), describe(c.expected)) << c.name;
    }
}

TEST(AppFailureClassifier, OtherErrorsGetTheGenericClassificationUnchanged) {
    const std::function<std::exception_ptr()> errors[] = {
        [] { return errnoError(ENOSPC); },
        [] { return std::make_exception_ptr(CancellationError()); },
        [] { return std::make_exception_ptr(std::runtime_error("anything")); },
        [] { return std::make_exception_ptr(PlatformError(std::string(PlatformError::curlDomain), 42, "x")); },
        [] {
            return std::make_exception_ptr(VellError::storageFailure("x", DiagnosticCause::plain(Reason::expectedOutcome)));
        },
        [] { return std::make_exception_ptr(42); },
    };
    for (const auto& make : errors) {
        const std::exception_ptr error = make();
        EXPECT_EQ(describe(AppFailureClassifier::cause(error)), describe(classifyFailure(error)));
    }
    EXPECT_EQ(describe(AppFailureClassifier::cause(errnoError(ENOSPC))),
              describe(classifyFailure(errnoError(ENOSPC))));
}

TEST(AppFailureClassifier, ClassifierValueIsTheSameFunction) {
    const CohereTranscribeError error = CohereTranscribeError::invalidAudio();
    EXPECT_EQ(describe(AppFailureClassifier::classifier()(error)),
              describe(DiagnosticCause::plain(Reason::audioFormatInvalid)));
    EXPECT_EQ(&AppFailureClassifier::classifier(), &AppFailureClassifier::classifier());
}

TEST(RuntimeFailureClassification, EngineRowsGiveTheirReason) {
    const Case cases[] = {
        {"recogniser processing", raise<SpeechRecognizerError>([] {
             return SpeechRecognizerError(SpeechRecognizerFailure::processingFailed, "m");
         }),
         DiagnosticCause::plain(Reason::recognitionFailed)},
        {"recogniser platform", raise<SpeechRecognizerError>([] {
             return SpeechRecognizerError(SpeechRecognizerFailure::platformNotSupported);
         }),
         DiagnosticCause::plain(Reason::expectedOutcome)},
        {"recogniser encoder", raise<SpeechRecognizerError>([] {
             return SpeechRecognizerError(SpeechRecognizerFailure::encoderInstantiationFailed);
         }),
         DiagnosticCause::plain(Reason::modelEncoderInitializationFailed)},
        {"recogniser compile", raise<SpeechRecognizerError>([] {
             return SpeechRecognizerError(SpeechRecognizerFailure::modelCompilationFailed);
         }),
         DiagnosticCause::plain(Reason::modelCompilationFailed)},
        {"vad processing",
         raise<VoiceActivityError>([] { return VoiceActivityError(VoiceActivityFailure::processingFailed); }),
         DiagnosticCause::plain(Reason::vadProcessingFailed)},
        {"vad model", raise<VoiceActivityError>([] {
             return VoiceActivityError(VoiceActivityFailure::modelLoadingFailed);
         }),
         DiagnosticCause::plain(Reason::coreMLLoadFailed)},
        {"diarizer download",
         raise<DiarizerError>([] { return DiarizerError(DiarizerFailure::modelDownloadFailed); }),
         DiagnosticCause::plain(Reason::modelFilesMissing)},
        {"diarizer memory",
         raise<DiarizerError>([] { return DiarizerError(DiarizerFailure::memoryAllocationFailed); }),
         DiagnosticCause::plain(Reason::audioBufferAllocationFailed)},
        {"ls-eend input", raise<LSEENDDiarizerError>([] {
             return LSEENDDiarizerError(LSEENDDiarizerFailure::invalidInputSize);
         }),
         DiagnosticCause::plain(Reason::audioFormatInvalid)},
        {"nemotron state", raise<NemotronDiarizerError>([] {
             return NemotronDiarizerError(NemotronDiarizerFailure::invalidState);
         }),
         DiagnosticCause::plain(Reason::speakerAnalysisFailed)},
        {"sortformer preprocessor", raise<SortformerDiarizerError>([] {
             return SortformerDiarizerError(SortformerDiarizerFailure::preprocessorFailed);
         }),
         DiagnosticCause::plain(Reason::audioConversionFailed)},
        {"sortformer configuration", raise<SortformerDiarizerError>([] {
             return SortformerDiarizerError(SortformerDiarizerFailure::configurationError);
         }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"offline export", raise<OfflineDiarizationError>([] {
             return OfflineDiarizationError(OfflineDiarizationFailure::exportFailed);
         }),
         DiagnosticCause::plain(Reason::storageWriteFailed)},
        {"offline batch", raise<OfflineDiarizationError>([] {
             return OfflineDiarizationError(OfflineDiarizationFailure::invalidBatchSize);
         }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"cohere missing file",
         raise<CohereTranscribeError>([] { return CohereTranscribeError::missingFile("model.safetensors"); }),
         DiagnosticCause::plain(Reason::modelFilesMissing)},
        {"cohere checkpoint",
         raise<CohereTranscribeError>([] { return CohereTranscribeError::incompatibleCheckpoint("d"); }),
         DiagnosticCause::plain(Reason::modelWeightsInvalid)},
        {"cohere quantisation",
         raise<CohereTranscribeError>([] { return CohereTranscribeError::invalidQuantization(); }),
         DiagnosticCause::plain(Reason::modelConfigurationInvalid)},
        {"cohere tokenizer",
         raise<CohereTranscribeError>([] { return CohereTranscribeError::invalidTokenizer(); }),
         DiagnosticCause::plain(Reason::modelTokenizerInvalid)},
        {"not a runtime error",
         [] { return std::make_exception_ptr(std::runtime_error("x")); }, std::nullopt},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.error());
        } catch (const std::exception& e) {
            EXPECT_EQ(describe(RuntimeFailureClassification::cause(e)), describe(c.expected)) << c.name;
        }
    }
}

TEST(RuntimeFailureClassification, WrappingRowsKeepTheWrappedErrorsFamily) {
    struct Wrap {
        SpeechRecognizerFailure failure;
        Reason stage;
        std::exception_ptr underlying;
    };
    const Wrap wraps[] = {
        {SpeechRecognizerFailure::fileAccessFailed, Reason::audioReadFailed, errnoError(EACCES)},
        {SpeechRecognizerFailure::fileAccessFailed, Reason::audioReadFailed, errnoError(ENOSPC)},
        {SpeechRecognizerFailure::fileAccessFailed, Reason::audioReadFailed, nullptr},
        {SpeechRecognizerFailure::streamingConversionFailed, Reason::audioConversionFailed,
         std::make_exception_ptr(PlatformError(std::string(PlatformError::osStatusDomain), -50, "x"))},
    };
    for (const Wrap& w : wraps) {
        const SpeechRecognizerError error(w.failure, "m", w.underlying);
        const DiagnosticCause expected = causeAtStage(w.stage, w.underlying);
        EXPECT_EQ(describe(RuntimeFailureClassification::cause(error)), describe(expected));
        EXPECT_EQ(describe(AppFailureClassifier::cause(error)),
                  describe(expected.isReportable() ? Cause(expected) : std::nullopt));
    }
    // The errno family survives the wrapping: the result is not plain audioReadFailed.
    const SpeechRecognizerError denied(SpeechRecognizerFailure::fileAccessFailed, "m",
                                       errnoError(EACCES));
    EXPECT_NE(RuntimeFailureClassification::cause(denied)->domain(), Domain::none);
}

TEST(AppFailureClassifier, CleanupCausesAndMicrophoneReasons) {
    const std::pair<DictationCleanupFailureReason, Reason> rows[] = {
        {DictationCleanupFailureReason::modelUnavailable, Reason::cleanupModelUnavailable},
        {DictationCleanupFailureReason::preparationFailed, Reason::cleanupPreparationFailed},
        {DictationCleanupFailureReason::generationFailed, Reason::cleanupGenerationFailed},
        {DictationCleanupFailureReason::emptyOutput, Reason::cleanupEmptyOutput},
        {DictationCleanupFailureReason::controlEcho, Reason::cleanupControlEcho},
        {DictationCleanupFailureReason::excessiveChange, Reason::cleanupExcessiveChange},
        {DictationCleanupFailureReason::repeatedText, Reason::cleanupRepeatedText},
        {DictationCleanupFailureReason::outputLimit, Reason::cleanupOutputLimit},
        {DictationCleanupFailureReason::oversizedInputToken, Reason::cleanupOversizedInputToken},
    };
    for (const auto& [reason, expected] : rows) {
        EXPECT_EQ(AppFailureClassifier::cleanupCause(reason), DiagnosticCause::plain(expected));
    }
    const auto& microphone = AppFailureClassifier::microphoneCaptureReasons();
    EXPECT_EQ(microphone.size(), 22u);
    for (Reason r : {Reason::microphonePCMStalled, Reason::sourceDiscontinuity,
                     Reason::captureIdentityMismatch, Reason::audioWriterFinalizeFailed}) {
        EXPECT_TRUE(microphone.contains(r)) << rawValue(r);
    }
    for (Reason r : {Reason::audioWriteFailed, Reason::meetingCaptureFailed, Reason::storage}) {
        EXPECT_FALSE(microphone.contains(r)) << rawValue(r);
    }
}

} // namespace
} // namespace vell
