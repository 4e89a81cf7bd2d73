#include "VellCrashDiagnostics/Control/CrashDiagnosticsController.hpp"

namespace vell {

CrashDiagnosticsController::CrashDiagnosticsController(
    std::optional<CrashDiagnosticsConfiguration> configuration, MakeClient makeClient,
    DiscardPendingReports discardPendingReports, PrepareForOptIn prepareForOptIn,
    std::shared_ptr<const Clock> clock)
    : state_(configuration ? State::disabled : State::unavailable),
      configuration_(std::move(configuration)), makeClient_(std::move(makeClient)),
      discardPendingReports_(std::move(discardPendingReports)),
      prepareForOptIn_(std::move(prepareForOptIn)),
      clock_(clock ? std::move(clock)
                   : std::make_shared<SystemClock>(SystemClock::Kind::monotonic)) {}

CrashDiagnosticsController::State
CrashDiagnosticsController::setConsent(DiagnosticsConsent consent) {
    const bool wantsErrors = consent == DiagnosticsConsent::crashesAndErrors;
    if (wantsErrors != includesErrorReports_) {
        // The running client was started with the other setting: stop it (discarding what it
        // holds) so that the next step starts one with the new setting.
        if (client_) {
            setConsent(false);
        }
        includesErrorReports_ = wantsErrors;
    }
    return setConsent(consent != DiagnosticsConsent::disabled);
}

CrashDiagnosticsController::State CrashDiagnosticsController::setConsent(bool on) {
    if (lastConsent_ == on) {
        return state_;
    }
    lastConsent_ = on;
    if (!on) {
        bool gone = false;
        if (client_) {
            gone = client_->disableAndDiscardPendingReports();
            client_.reset();
        } else {
            gone = discardPendingReports_();
        }
        requiresCachePurgeConfirmation_ = !gone;
        state_ = offState();
        return state_;
    }
    if (!configuration_) {
        state_ = State::unavailable;
        return state_;
    }
    if (client_) {
        return state_;
    }
    if (requiresCachePurgeConfirmation_) {
        if (!discardPendingReports_()) {
            state_ = State::disabled;
            return state_;
        }
        requiresCachePurgeConfirmation_ = false;
    }
    if (!prepareForOptIn_()) {
        requiresCachePurgeConfirmation_ = true;
        state_ = State::disabled;
        return state_;
    }
    requiresCachePurgeConfirmation_ = false;
    CrashDiagnosticsConfiguration started = *configuration_;
    started.includesErrorReports = includesErrorReports_;
    client_ = makeClient_();
    client_->start(started);
    state_ = State::enabled;
    return state_;
}

void CrashDiagnosticsController::report(const DiagnosticFailure& failure) {
    if (state_ != State::enabled || !includesErrorReports_ || !failure.cause().isReportable() ||
        !client_) {
        return;
    }
    if (!limiter_.admit(failure, clock_->now())) {
        return;
    }
    client_->report(failure);
}

void CrashDiagnosticsController::shutdown() {
    if (client_) {
        client_->shutdown();
        client_.reset();
    }
    state_ = offState();
}

} // namespace vell
