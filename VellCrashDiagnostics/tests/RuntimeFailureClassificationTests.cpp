#include "VellCrashDiagnostics/Classification/RuntimeFailureClassification.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngineErrors.hpp"

#include "VellCore/testing/ClassificationCases.hpp"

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
using testing::Cause;
using testing::describe;
using testing::errnoError;
using testing::raise;
using Case = testing::ClassificationCase;

// Once registered, the engine's rows are the application's; an expected outcome is no failure.
TEST(RuntimeFailureClassification, RegisteredRowsAreTheApplicationsClassification) {
    RuntimeFailureClassification::registerClassifier();
    const Case cases[] = {
        {"recogniser on an unsupported platform is expected, so not reported",
         raise<SpeechRecognizerError>(
             [] { return SpeechRecognizerError(SpeechRecognizerFailure::platformNotSupported); }),
         std::nullopt},
        {"offline diarization found no speech", raise<OfflineDiarizationError>([] {
             return OfflineDiarizationError(OfflineDiarizationFailure::noSpeechDetected);
         }),
         std::nullopt},
        {"diarizer memory", raise<DiarizerError>([] {
             return DiarizerError(DiarizerFailure::memoryAllocationFailed);
         }),
         DiagnosticCause::plain(Reason::audioBufferAllocationFailed)},
        {"not an engine error", [] { return std::make_exception_ptr(std::runtime_error("x")); },
         DiagnosticCause::plain(Reason::unknown)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(AppFailureClassifier::cause(c.error())), describe(c.expected)) << c.name;
    }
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
        {"vad processing", raise<VoiceActivityError>([] {
             return VoiceActivityError(VoiceActivityFailure::processingFailed);
         }),
         DiagnosticCause::plain(Reason::vadProcessingFailed)},
        {"vad model", raise<VoiceActivityError>([] {
             return VoiceActivityError(VoiceActivityFailure::modelLoadingFailed);
         }),
         DiagnosticCause::plain(Reason::coreMLLoadFailed)},
        {"diarizer download",
         raise<DiarizerError>([] { return DiarizerError(DiarizerFailure::modelDownloadFailed); }),
         DiagnosticCause::plain(Reason::modelFilesMissing)},
        {"diarizer memory", raise<DiarizerError>([] {
             return DiarizerError(DiarizerFailure::memoryAllocationFailed);
         }),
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
        {"not a runtime error", [] { return std::make_exception_ptr(std::runtime_error("x")); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        try {
            std::rethrow_exception(c.error());
        } catch (const std::exception& e) {
            EXPECT_EQ(describe(RuntimeFailureClassification::cause(e)), describe(c.expected))
                << c.name;
        }
    }
}

TEST(RuntimeFailureClassification, WrappingRowsKeepTheWrappedErrorsFamily) {
    RuntimeFailureClassification::registerClassifier();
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
         std::make_exception_ptr(
             PlatformError(std::string(PlatformError::osStatusDomain), -50, "x"))},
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

} // namespace
} // namespace vell
