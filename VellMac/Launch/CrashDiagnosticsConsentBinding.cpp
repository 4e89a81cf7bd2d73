#include "VellMac/Launch/CrashDiagnosticsConsentBinding.hpp"

#include "VellMac/Settings/AppSettings.hpp"

namespace vell {

CrashDiagnosticsConsentBinding::CrashDiagnosticsConsentBinding(
    AppSettings& settings, CrashDiagnosticsController& controller)
    : CrashDiagnosticsConsentBinding(settings, [&controller](DiagnosticsConsent consent) {
          return controller.setConsent(consent);
      }) {}

CrashDiagnosticsConsentBinding::CrashDiagnosticsConsentBinding(AppSettings& settings,
                                                               ApplyConsent apply)
    : settings_(settings), apply_(std::move(apply)) {
    subscription_ = settings_.subscribeDiagnosticsConsent(
        [this](const DiagnosticsConsent& consent) { deliver(consent); });
}

void CrashDiagnosticsConsentBinding::cancel() {
    subscription_.reset();
    apply_ = nullptr;
}

void CrashDiagnosticsConsentBinding::deliver(DiagnosticsConsent consent) {
    // Consecutive equal values count once, also when an earlier one was skipped as stale.
    if (lastDelivered_ == consent) {
        return;
    }
    lastDelivered_ = consent;
    if (!apply_) {
        return;
    }
    // A value the settings have already left: the newer one has been or will be published.
    if (settings_.diagnosticsConsent() != consent) {
        return;
    }
    const State state = apply_(consent);
    if (consent == DiagnosticsConsent::disabled) {
        return;
    }
    // Consent given but reporting stays off: take the switch back, which publishes `disabled`
    // and so comes back here to be applied.
    if (state == State::disabled) {
        settings_.setShareCrashDiagnostics(false);
    }
}

} // namespace vell
