#pragma once

// The errors the on-device speech engine raises: its recogniser, voice-activity detector and
// diarizers. The adapters throw them; the application's failure classifier tells them apart by
// type and case. Two recogniser cases wrap the error behind them, so that the classification
// keeps its family and code.

#include "VellCore/Foundation/Error.hpp"

#include <exception>
#include <string>
#include <utility>

namespace vell {

enum class SpeechRecognizerFailure {
    processingFailed,
    platformNotSupported,
    streamingConversionFailed, // wraps the conversion error
    fileAccessFailed,          // wraps the file error
    encoderInstantiationFailed,
    notInitialized,
    invalidAudioData,
    modelLoadFailed,
    modelCompilationFailed,
};

enum class VoiceActivityFailure { processingFailed, notInitialized, modelLoadingFailed };

enum class DiarizerFailure {
    notInitialized,
    modelDownloadFailed,
    modelCompilationFailed,
    embeddingExtractionFailed,
    invalidAudioData,
    memoryAllocationFailed,
    invalidArrayBounds,
    processingFailed,
};

enum class LSEENDDiarizerFailure {
    initializationFailed,
    inferenceFailed,
    invalidInputSize,
    notInitialized
};

enum class NemotronDiarizerFailure { modelLoadFailed, inferenceFailed, invalidState };

enum class SortformerDiarizerFailure {
    modelLoadFailed,
    preprocessorFailed,
    inferenceFailed,
    invalidState,
    insufficientPredictionLength,
    configurationError,
    insufficientChunkLength,
    notInitialized,
    invalidAudioData,
};

enum class OfflineDiarizationFailure {
    modelNotLoaded,
    invalidConfiguration,
    invalidBatchSize,
    processingFailed,
    exportFailed,
    noSpeechDetected,
};

// One error type per engine component, told apart by its case enumeration.
template <class Case> class SpeechEngineError : public Error {
public:
    explicit SpeechEngineError(Case errorCase, std::string message = {},
                               std::exception_ptr underlying = nullptr)
        : Error(std::move(message)), case_(errorCase), underlying_(std::move(underlying)) {}

    Case errorCase() const { return case_; }
    // The wrapped error of the cases that carry one; null otherwise.
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    Case case_;
    std::exception_ptr underlying_;
};

using SpeechRecognizerError = SpeechEngineError<SpeechRecognizerFailure>;
using VoiceActivityError = SpeechEngineError<VoiceActivityFailure>;
using DiarizerError = SpeechEngineError<DiarizerFailure>;
using LSEENDDiarizerError = SpeechEngineError<LSEENDDiarizerFailure>;
using NemotronDiarizerError = SpeechEngineError<NemotronDiarizerFailure>;
using SortformerDiarizerError = SpeechEngineError<SortformerDiarizerFailure>;
using OfflineDiarizationError = SpeechEngineError<OfflineDiarizationFailure>;

} // namespace vell
