#pragma once

// Keeps the crash-reporting gate in step with the user's sharing choice for the whole run:
// every consent the settings publish reaches the gate once, a value the settings have already
// left is skipped, and when the gate cannot switch reporting on, the sharing switch is turned
// back off so the settings never claim a consent that is not in force. Made at launch right
// after the settings and the gate; `cancel()` at termination ends it. Main thread.

#include "VellCore/Concurrency/Subscription.hpp"
#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellCrashDiagnostics/Control/CrashDiagnosticsController.hpp"

#include <functional>
#include <optional>

namespace vell {

class AppSettings;

class CrashDiagnosticsConsentBinding {
public:
    using State = CrashDiagnosticsController::State;
    // Applies a consent and answers the gate's resulting state.
    using ApplyConsent = std::function<State(DiagnosticsConsent)>;

    // Subscribes at once, so the current consent is applied before this returns. `settings` and
    // `controller` must outlive the binding or its `cancel()`.
    CrashDiagnosticsConsentBinding(AppSettings& settings, CrashDiagnosticsController& controller);
    CrashDiagnosticsConsentBinding(AppSettings& settings, ApplyConsent apply);
    CrashDiagnosticsConsentBinding(const CrashDiagnosticsConsentBinding&) = delete;
    CrashDiagnosticsConsentBinding& operator=(const CrashDiagnosticsConsentBinding&) = delete;

    // After this no consent change reaches the gate.
    void cancel();
    bool isActive() const { return subscription_.has_value(); }

private:
    void deliver(DiagnosticsConsent consent);

    AppSettings& settings_;
    ApplyConsent apply_;
    std::optional<DiagnosticsConsent> lastDelivered_;
    std::optional<Subscription> subscription_;
};

} // namespace vell
