#pragma once

// Why something failed, in a form that is safe to log and to send in an error report: a reason
// from a closed list, the family of error codes the failure came from, and an optional code. A
// cause never holds a message, a path or anything the user said, so it needs no scrubbing.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace vell {

// Every reason, in declaration order, grouped by area. The raw value of a reason is its name.
// clang-format off
#define VELL_DIAGNOSTIC_CAUSE_REASONS(X)                                                       \
    /* General */                                                                              \
    X(expectedOutcome) X(transport) X(serverResponse) X(checksumMismatch) X(sizeMismatch)      \
    X(incompleteInstall) X(modelLoad) X(configuration) X(unavailable) X(storage)               \
    X(invalidResponse) X(incompleteTranscript) X(generationFailed) X(outputRejected)           \
    X(noFramesReceived) X(frameQueueOverflow) X(sequenceDiscontinuity) X(sourceDiscontinuity)  \
    X(vadFailure) X(asrFailure) X(persistenceFailure) X(deliveryFailure) X(updateFailure)      \
    X(unknown)                                                                                 \
    /* Calendar sign-in */                                                                     \
    X(oauthBrowserOpen) X(oauthCallbackStart) X(oauthCallbackInvalid) X(oauthSignInTimeout)    \
    X(oauthProviderRejected) X(oauthTokenResponse) X(oauthCredentialMissing)                   \
    X(oauthAccountResponse)                                                                    \
    /* Network */                                                                              \
    X(networkTimeout) X(networkDNSFailed) X(networkConnectionFailed) X(networkConnectionLost)  \
    X(networkTLSFailed) X(networkResponseInvalid) X(networkRedirectFailed)                     \
    /* Microphone */                                                                           \
    X(microphoneUnavailable) X(microphoneDeviceMissing) X(microphoneInputFailed)               \
    X(microphoneInputRejected) X(microphoneFileOutputRejected) X(microphonePCMOutputRejected)  \
    X(microphoneStartFailed) X(microphoneStartupTimeout) X(microphoneEndedDuringStartup)       \
    X(microphonePCMDecodeFailed) X(microphonePCMStalled)                                       \
    /* Capture sessions and checkpoints */                                                     \
    X(captureAlreadyActive) X(captureNotActive) X(checkpointAlreadyFinalizing)                 \
    X(checkpointBoundaryTimeout) X(checkpointUnavailable)                                      \
    /* Audio files and buffers */                                                              \
    X(audioFormatInvalid) X(audioBufferAllocationFailed) X(audioReadFailed)                    \
    X(audioConversionFailed) X(audioWriteFailed) X(audioWriterInputRejected)                   \
    X(audioWriterStartFailed) X(audioWriterFinalizeFailed) X(audioFramesDropped)               \
    X(audioTrackMissing) X(meetingCaptureFailed)                                               \
    /* System-audio capture and voice processing */                                            \
    X(screenCaptureContentFailed) X(screenCaptureDisplayMissing) X(screenCaptureStartFailed)   \
    X(voiceProcessingRouteUnsupported) X(voiceProcessingEnableFailed)                          \
    X(voiceProcessingNotActive) X(voiceProcessingStartFailed) X(voiceProcessingFinalizeFailed) \
    /* Models and recognition */                                                               \
    X(coreMLLoadFailed) X(runtimeLoadFailed) X(modelFilesMissing) X(modelConfigurationInvalid) \
    X(modelTokenizerInvalid) X(modelWeightsInvalid) X(modelOutputLimit)                        \
    X(modelAudioWindowExceeded) X(vocabularyFailed) X(recognitionFailed) X(alignmentFailed)    \
    X(speakerAnalysisFailed)                                                                   \
    /* Local storage */                                                                        \
    X(storageFull) X(storagePermissionDenied) X(storageFileMissing) X(storageReadFailed)       \
    X(storageWriteFailed) X(storageOpenFailed) X(storageCorrupt) X(storageBusy)                \
    X(storageIOFailed) X(storageConstraintFailed) X(storageDestinationMissing)                 \
    X(storageRecordMissing)                                                                    \
    /* Stored credentials */                                                                   \
    X(credentialInvalid)                                                                       \
    /* Dictation clean-up */                                                                   \
    X(cleanupModelUnavailable) X(cleanupPreparationFailed) X(cleanupGenerationFailed)          \
    X(cleanupEmptyOutput) X(cleanupControlEcho) X(cleanupExcessiveChange)                      \
    X(cleanupRepeatedText) X(cleanupOutputLimit) X(cleanupOversizedInputToken)                 \
    /* Text delivery */                                                                        \
    X(clipboardRestoreFailed) X(textDeliveryFailed)                                            \
    /* Voice activity */                                                                       \
    X(vadProcessingFailed) X(vadFlushFailed)                                                   \
    /* Calendar */                                                                             \
    X(calendarConfigurationMissing) X(calendarRequestInvalid) X(calendarResponseInvalid)       \
    X(oauthCredentialReadFailed) X(oauthCredentialWriteFailed) X(oauthCredentialDeleteFailed)  \
    X(oauthRefreshResponse)                                                                    \
    /* Software update */                                                                      \
    X(updateConfigurationInvalid) X(updateFeedInvalid) X(updateSignatureInvalid)               \
    X(updateArchiveInvalid) X(updateDownloadFailed) X(updateInstallFailed)                     \
    X(updateMetadataInvalid)                                                                   \
    /* Later additions */                                                                      \
    X(captureIdentityMismatch) X(modelSessionMismatch) X(modelWindowInvalid)                   \
    X(vocabularySessionMismatch) X(vocabularyStrategyMissing) X(vocabularyTokenizerFailed)     \
    X(storagePathRejected) X(storageSchemaUnsupported) X(modelCompilationFailed)               \
    X(modelEncoderInitializationFailed) X(commandRoutingFailed) X(commandGenerationFailed)     \
    X(updateInstallLocationInvalid) X(updateResumeFailed) X(updateReleaseNotesFailed)          \
    X(oauthCallbackListenerFailed) X(oauthCallbackReadFailed) X(updateInstallerFailed)         \
    X(recoveryJobFailed) X(recognitionDraftUnresolved) X(audioSourceStopped)                   \
    X(audioTimelineGap) X(recognitionOutputUnusable)

// The families of error codes, in declaration order. The raw value is the name. On this
// platform the classifiers map each library's errors onto the family whose code space they
// share: transfers (libcurl) onto `url`, errno values onto `posix`, SQLite result codes onto
// `sqlite`, HTTP statuses onto `http`; the remaining families keep the code spaces of the
// components they name.
#define VELL_DIAGNOSTIC_CAUSE_DOMAINS(X)                                                       \
    X(none) X(url) X(cocoa) X(osStatus) X(sqlite) X(http) X(updater) X(posix) X(avFoundation)  \
    X(coreML) X(screenCapture)
// clang-format on

class DiagnosticCause {
public:
#define VELL_DIAGNOSTIC_CAUSE_CASE(name) name,
    enum class Reason : std::uint8_t { VELL_DIAGNOSTIC_CAUSE_REASONS(VELL_DIAGNOSTIC_CAUSE_CASE) };
    enum class Domain : std::uint8_t { VELL_DIAGNOSTIC_CAUSE_DOMAINS(VELL_DIAGNOSTIC_CAUSE_CASE) };
#undef VELL_DIAGNOSTIC_CAUSE_CASE

    // (unknown, none, no code): the value containers and decoding start from.
    DiagnosticCause() = default;
    // Keeps `code` only when it lies in the range of `domain` (see `validCode`); a code outside
    // it, or any code with domain `none`, is dropped. Never fails.
    DiagnosticCause(Reason reason, Domain domain, std::optional<std::int64_t> code);
    // A cause that is only a reason: no library domain, no code.
    static DiagnosticCause plain(Reason reason) {
        return DiagnosticCause(reason, Domain::none, std::nullopt);
    }

    Reason reason() const {
        return reason_;
    }
    Domain domain() const {
        return domain_;
    }
    const std::optional<std::int64_t>& code() const {
        return code_;
    }

    // Whether a failure with this cause may leave the machine in an error report: not for
    // `expectedOutcome`, and not for the cancellations and offline states of the transfer,
    // system-audio and media families.
    bool isReportable() const;
    // Whether the failure is one of the machine's own disk or audio files.
    bool isLocalIO() const;

    // True when `code` lies in the kept range of `domain`; always false for `none`.
    static bool validCode(std::int64_t code, Domain domain);

    // Every reason in declaration order.
    static std::span<const Reason> allReasons();
    static std::span<const Domain> allDomains();

    friend bool operator==(const DiagnosticCause&, const DiagnosticCause&) = default;

private:
    Reason reason_ = Reason::unknown;
    Domain domain_ = Domain::none;
    std::optional<std::int64_t> code_;
};

std::string_view rawValue(DiagnosticCause::Reason reason);
std::string_view rawValue(DiagnosticCause::Domain domain);
// Exact, case-sensitive match of the raw value; nullopt for any other text.
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<DiagnosticCause::Reason> fromRawValue<DiagnosticCause::Reason>(std::string_view text);
template <>
std::optional<DiagnosticCause::Domain> fromRawValue<DiagnosticCause::Domain>(std::string_view text);

// {"reason":"networkTimeout","domain":"url","code":-1001}; "code" left out when absent.
// Reading is lenient where a stored cause may come from a newer or older build: an unknown
// reason gives (unknown, none, no code) without reading the rest, an unknown domain gives
// `none`, and an unreadable code gives no code. A missing or non-text "reason" or "domain"
// (the latter read only for a known reason) fails.
void encode(JSONEncoder& encoder, const DiagnosticCause& cause);
void decode(const JSONDecoder& decoder, DiagnosticCause& cause);

} // namespace vell

template <> struct std::hash<vell::DiagnosticCause> {
    std::size_t operator()(const vell::DiagnosticCause& cause) const noexcept;
};
