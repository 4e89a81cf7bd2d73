#include "VellCrashDiagnostics/Classification/RuntimeFailureClassification.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"

namespace vell::RuntimeFailureClassification {
namespace {

using Reason = DiagnosticCause::Reason;
using Cause = std::optional<DiagnosticCause>;

Cause recognizer(const SpeechRecognizerError& error) {
    using F = SpeechRecognizerFailure;
    switch (error.errorCase()) {
    case F::processingFailed:
        return DiagnosticCause::plain(Reason::recognitionFailed);
    case F::platformNotSupported:
        return DiagnosticCause::plain(Reason::expectedOutcome);
    case F::streamingConversionFailed:
        return causeAtStage(Reason::audioConversionFailed, error.underlying());
    case F::fileAccessFailed:
        return causeAtStage(Reason::audioReadFailed, error.underlying());
    case F::encoderInstantiationFailed:
        return DiagnosticCause::plain(Reason::modelEncoderInitializationFailed);
    case F::notInitialized:
        return DiagnosticCause::plain(Reason::coreMLLoadFailed);
    case F::invalidAudioData:
        return DiagnosticCause::plain(Reason::audioFormatInvalid);
    case F::modelLoadFailed:
        return DiagnosticCause::plain(Reason::coreMLLoadFailed);
    case F::modelCompilationFailed:
        return DiagnosticCause::plain(Reason::modelCompilationFailed);
    }
    return std::nullopt;
}

Reason voiceActivity(VoiceActivityFailure failure) {
    return failure == VoiceActivityFailure::processingFailed ? Reason::vadProcessingFailed
                                                             : Reason::coreMLLoadFailed;
}

Reason diarizer(DiarizerFailure failure) {
    using F = DiarizerFailure;
    switch (failure) {
    case F::notInitialized:
        return Reason::coreMLLoadFailed;
    case F::modelDownloadFailed:
        return Reason::modelFilesMissing;
    case F::modelCompilationFailed:
        return Reason::modelCompilationFailed;
    case F::embeddingExtractionFailed:
        return Reason::speakerAnalysisFailed;
    case F::invalidAudioData:
        return Reason::audioFormatInvalid;
    case F::memoryAllocationFailed:
        return Reason::audioBufferAllocationFailed;
    case F::invalidArrayBounds:
        return Reason::speakerAnalysisFailed;
    case F::processingFailed:
        return Reason::speakerAnalysisFailed;
    }
    return Reason::speakerAnalysisFailed;
}

Reason lsEEND(LSEENDDiarizerFailure failure) {
    using F = LSEENDDiarizerFailure;
    switch (failure) {
    case F::initializationFailed:
        return Reason::coreMLLoadFailed;
    case F::inferenceFailed:
        return Reason::speakerAnalysisFailed;
    case F::invalidInputSize:
        return Reason::audioFormatInvalid;
    case F::notInitialized:
        return Reason::coreMLLoadFailed;
    }
    return Reason::speakerAnalysisFailed;
}

Reason nemotron(NemotronDiarizerFailure failure) {
    return failure == NemotronDiarizerFailure::modelLoadFailed ? Reason::coreMLLoadFailed
                                                               : Reason::speakerAnalysisFailed;
}

Reason sortformer(SortformerDiarizerFailure failure) {
    using F = SortformerDiarizerFailure;
    switch (failure) {
    case F::modelLoadFailed:
        return Reason::coreMLLoadFailed;
    case F::preprocessorFailed:
        return Reason::audioConversionFailed;
    case F::inferenceFailed:
    case F::invalidState:
    case F::insufficientPredictionLength:
        return Reason::speakerAnalysisFailed;
    case F::configurationError:
        return Reason::modelConfigurationInvalid;
    case F::insufficientChunkLength:
        return Reason::audioFormatInvalid;
    case F::notInitialized:
        return Reason::coreMLLoadFailed;
    case F::invalidAudioData:
        return Reason::audioFormatInvalid;
    }
    return Reason::speakerAnalysisFailed;
}

Reason offlineDiarization(OfflineDiarizationFailure failure) {
    using F = OfflineDiarizationFailure;
    switch (failure) {
    case F::modelNotLoaded:
        return Reason::coreMLLoadFailed;
    case F::invalidConfiguration:
    case F::invalidBatchSize:
        return Reason::modelConfigurationInvalid;
    case F::processingFailed:
        return Reason::speakerAnalysisFailed;
    case F::exportFailed:
        return Reason::storageWriteFailed;
    case F::noSpeechDetected:
        return Reason::expectedOutcome;
    }
    return Reason::speakerAnalysisFailed;
}

// The first kind an error is decides; the order is that of the engine's components.
template <class E, class Map> bool matches(const std::exception& error, Map map, Cause& result) {
    if (const auto* typed = dynamic_cast<const E*>(&error)) {
        result = DiagnosticCause::plain(map(typed->errorCase()));
        return true;
    }
    return false;
}

} // namespace

std::optional<DiagnosticCause> cause(const std::exception& error) {
    if (const auto* typed = dynamic_cast<const SpeechRecognizerError*>(&error)) {
        return recognizer(*typed);
    }
    Cause result;
    if (matches<VoiceActivityError>(error, voiceActivity, result) ||
        matches<DiarizerError>(error, diarizer, result) ||
        matches<LSEENDDiarizerError>(error, lsEEND, result) ||
        matches<NemotronDiarizerError>(error, nemotron, result) ||
        matches<SortformerDiarizerError>(error, sortformer, result) ||
        matches<OfflineDiarizationError>(error, offlineDiarization, result)) {
        return result;
    }
    return std::nullopt;
}

void registerClassifier() {
    AppFailureClassifier::registerModuleClassifier(&cause);
}

} // namespace vell::RuntimeFailureClassification
