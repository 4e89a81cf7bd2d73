// The generic error classifier. It knows the error types of the core module; the application
// puts its own classifier in front of it for the types of the other modules.

#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Commands/CommandRoute.hpp"
#include "VellCore/Diagnostics/DiagnosticSystemCause.hpp"
#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Handoff/HandoffError.hpp"
#include "VellCore/JSON/DecodingError.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
using Cause = std::optional<DiagnosticCause>;

// The carried cause or the fallback, dropped when it may not be reported.
Cause carriedOr(const std::optional<DiagnosticCause>& carried, Reason fallback) {
    DiagnosticCause cause = carried ? *carried : DiagnosticCause::plain(fallback);
    return cause.isReportable() ? Cause(cause) : std::nullopt;
}

Cause transferCause(std::int64_t code) {
    if (code == DiagnosticSystemCause::curlAbortedByCallback) {
        return std::nullopt;
    }
    return DiagnosticSystemCause::url(code);
}

Cause classifyModelStore(const ModelStoreError& error) {
    using E = ModelStoreError;
    switch (error.kind()) {
    case E::Case::transport:
        return transferCause(error.get<E::Transport>()->code);
    case E::Case::httpStatus:
        return DiagnosticCause(Reason::serverResponse, Domain::http,
                               error.get<E::HTTPStatus>()->status);
    case E::Case::checksumMismatch:
        return DiagnosticCause::plain(Reason::checksumMismatch);
    case E::Case::sizeMismatch:
        return DiagnosticCause::plain(Reason::sizeMismatch);
    case E::Case::incompleteInstall:
        return DiagnosticCause::plain(Reason::incompleteInstall);
    case E::Case::manifestUnavailable:
        return DiagnosticCause::plain(Reason::configuration);
    case E::Case::coreMLLoad:
        return carriedOr(error.get<E::CoreMLLoad>()->cause, Reason::coreMLLoadFailed);
    case E::Case::runtimeLoad:
        return carriedOr(error.get<E::RuntimeLoad>()->cause, Reason::runtimeLoadFailed);
    case E::Case::insufficientDisk:
    case E::Case::diskFull:
        return DiagnosticCause::plain(Reason::storageFull);
    case E::Case::languageUnsupported:
    case E::Case::modelUnsupported:
    case E::Case::audioUnusable:
    case E::Case::modelNotLoaded:
    case E::Case::modelStillDownloading:
    case E::Case::unsupportedOS:
    case E::Case::unsupportedArchitecture:
    case E::Case::cancelled:
        return std::nullopt;
    }
    return std::nullopt;
}

Cause classifyVellError(const VellError& error) {
    using C = VellError::Case;
    switch (error.errorCase()) {
    case C::microphoneUnavailable:
        return carriedOr(error.cause(), Reason::microphoneUnavailable);
    case C::modelUnavailable:
        return carriedOr(error.cause(), Reason::modelLoad);
    case C::vocabularyFailure:
        return carriedOr(error.cause(), Reason::vocabularyFailed);
    case C::storageFailure:
        return carriedOr(error.cause(), Reason::storage);
    case C::meetingCaptureFailure:
        return carriedOr(error.cause(), Reason::meetingCaptureFailed);
    case C::recordingAlreadyActive:
    case C::meetingCaptureAlreadyActive:
        return DiagnosticCause::plain(Reason::captureAlreadyActive);
    case C::noActiveRecording:
    case C::noActiveMeetingCapture:
        return DiagnosticCause::plain(Reason::captureNotActive);
    case C::incompleteTranscript:
        return DiagnosticCause::plain(Reason::incompleteTranscript);
    case C::microphonePermissionDenied:
    case C::recordingTooShort:
    case C::noSpeechDetected:
    case C::emptyTranscript:
    case C::systemAudioPermissionDenied:
        return std::nullopt;
    }
    return std::nullopt;
}

// Status results are 32-bit; anything wider is no status the engine could have given.
std::optional<std::int64_t> statusCode(std::int64_t code) {
    if (code < std::numeric_limits<std::int32_t>::min() ||
        code > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return code;
}

Cause classifyPlatform(const PlatformErrorView& view) {
    const std::int64_t code = view.code;
    if (view.domain == PlatformError::curlDomain) {
        return transferCause(code);
    }
    if (view.domain == PlatformError::errnoDomain) {
        return DiagnosticSystemCause::posix(code);
    }
    if (view.domain == PlatformError::osStatusDomain) {
        return DiagnosticCause(code == -34 ? Reason::storageFull : Reason::unavailable,
                               Domain::osStatus, statusCode(code));
    }
    if (view.domain == PlatformError::mediaDomain) {
        if (code == -11852 || code == -11836) {
            return std::nullopt;
        }
        return DiagnosticCause(code == -11807 ? Reason::storageFull : Reason::unavailable,
                               Domain::avFoundation, code);
    }
    if (view.domain == PlatformError::neuralRuntimeDomain) {
        return DiagnosticCause(Reason::unavailable, Domain::coreML, code);
    }
    if (view.domain == PlatformError::screenCaptureDomain) {
        if (code == -3801) {
            return std::nullopt;
        }
        return DiagnosticCause(Reason::meetingCaptureFailed, Domain::screenCapture, code);
    }
    return DiagnosticCause::plain(Reason::unknown);
}

constexpr std::array boundaryFallbacks = {
    Reason::unknown,
    Reason::unavailable,
    Reason::storage,
    Reason::modelLoad,
    Reason::transport,
    Reason::configuration,
    Reason::invalidResponse,
    Reason::generationFailed,
    Reason::outputRejected,
    Reason::vadFailure,
    Reason::asrFailure,
    Reason::persistenceFailure,
    Reason::deliveryFailure,
    Reason::updateFailure,
    Reason::microphoneUnavailable,
    Reason::meetingCaptureFailed,
    Reason::vocabularyFailed,
    Reason::coreMLLoadFailed,
    Reason::runtimeLoadFailed,
};

} // namespace

bool isBoundaryFallback(Reason reason) {
    return std::find(boundaryFallbacks.begin(), boundaryFallbacks.end(), reason) !=
           boundaryFallbacks.end();
}

std::optional<DiagnosticCause> classifyFailure(const std::exception& error) {
    // A refused command write is an answer to the agent application, not a failure.
    if (dynamic_cast<const CancellationError*>(&error) ||
        dynamic_cast<const CommandError*>(&error) ||
        dynamic_cast<const CommandAuthoringError*>(&error) ||
        dynamic_cast<const SnippetError*>(&error) || dynamic_cast<const HandoffError*>(&error)) {
        return std::nullopt;
    }
    if (dynamic_cast<const CommandRoutingFailure*>(&error)) {
        return DiagnosticCause::plain(Reason::commandRoutingFailed);
    }
    if (dynamic_cast<const DecodingError*>(&error)) {
        return DiagnosticCause::plain(Reason::invalidResponse);
    }
    if (const auto* storage = dynamic_cast<const LocalStorageFailure*>(&error)) {
        return DiagnosticSystemCause::sqlite(storage->code());
    }
    if (const auto* store = dynamic_cast<const ModelStoreError*>(&error)) {
        return classifyModelStore(*store);
    }
    if (const auto* app = dynamic_cast<const VellError*>(&error)) {
        return classifyVellError(*app);
    }
    if (auto view = platformErrorView(error)) {
        return classifyPlatform(*view);
    }
    return DiagnosticCause::plain(Reason::unknown);
}

std::optional<DiagnosticCause> classifyFailure(const std::exception_ptr& error) {
    if (!error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return classifyFailure(e);
    } catch (...) {
        return DiagnosticCause::plain(Reason::unknown);
    }
}

std::optional<DiagnosticCause> statedCause(const std::exception& error) {
    if (const auto* app = dynamic_cast<const VellError*>(&error)) {
        return app->cause();
    }
    if (const auto* store = dynamic_cast<const ModelStoreError*>(&error)) {
        if (const auto* load = store->get<ModelStoreError::CoreMLLoad>()) {
            return load->cause;
        }
        if (const auto* load = store->get<ModelStoreError::RuntimeLoad>()) {
            return load->cause;
        }
    }
    return std::nullopt;
}

DiagnosticCause causeAtStage(Reason reason, const std::exception* error) {
    return causeAtStage(reason, error, [](const std::exception& e) { return classifyFailure(e); });
}

DiagnosticCause causeAtStage(Reason reason, const std::exception_ptr& error) {
    return causeAtStage(reason, error, [](const std::exception& e) { return classifyFailure(e); });
}

DiagnosticCause causeAtStage(Reason reason, const std::exception* error,
                             FailureClassification classify) {
    if (!error) {
        return DiagnosticCause::plain(reason);
    }
    const std::optional<DiagnosticCause> classified = classify(*error);
    if (!classified || !classified->isReportable()) {
        return DiagnosticCause::plain(Reason::expectedOutcome);
    }
    if (classified->reason() == Reason::storageFull) {
        return *classified;
    }
    if (auto stated = statedCause(*error); stated && !isBoundaryFallback(stated->reason())) {
        return *classified;
    }
    return DiagnosticCause(reason, classified->domain(), classified->code());
}

DiagnosticCause causeAtStage(Reason reason, const std::exception_ptr& error,
                             FailureClassification classify) {
    if (!error) {
        return DiagnosticCause::plain(reason);
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return causeAtStage(reason, &e, classify);
    } catch (...) {
        return DiagnosticCause(reason, Domain::none, std::nullopt);
    }
}

} // namespace vell
