#pragma once

// The one gate crash and error reports leave the machine through. It knows whether reporting
// can exist in this build, applies the user's consent, owns the client while reporting is on,
// discards pending reports when consent is withdrawn (and keeps retrying until that is shown
// to have worked), and admits an error report only when it is reportable and within the rate
// limits. Main thread only; no locks.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellCrashDiagnostics/Control/CrashDiagnosticsClient.hpp"
#include "VellCrashDiagnostics/Control/CrashDiagnosticsConfiguration.hpp"
#include "VellCrashDiagnostics/Control/DiagnosticRateLimiter.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vell {

class CrashDiagnosticsController {
public:
    enum class State { unavailable, disabled, enabled };

    using MakeClient = std::function<std::unique_ptr<CrashDiagnosticsClient>()>;
    // Purges the pending-report folder while no client exists; true when it is gone.
    using DiscardPendingReports = std::function<bool()>;
    // Finishes an interrupted purge before a client is made; true when starting is safe.
    using PrepareForOptIn = std::function<bool()>;

    // `clock` defaults to the machine's monotonic clock.
    CrashDiagnosticsController(std::optional<CrashDiagnosticsConfiguration> configuration,
                               MakeClient makeClient, DiscardPendingReports discardPendingReports,
                               PrepareForOptIn prepareForOptIn,
                               std::shared_ptr<const Clock> clock = nullptr);

    State state() const { return state_; }
    bool requiresCachePurgeConfirmation() const { return requiresCachePurgeConfirmation_; }

    State setConsent(DiagnosticsConsent consent);
    // The on/off step.
    State setConsent(bool on);
    // Sends `failure` when reporting is on, includes error reports, the cause is reportable and
    // the rate limits admit it; drops it silently otherwise.
    void report(const DiagnosticFailure& failure);
    void shutdown();

private:
    State offState() const { return configuration_ ? State::disabled : State::unavailable; }

    State state_;
    std::optional<CrashDiagnosticsConfiguration> configuration_;
    MakeClient makeClient_;
    DiscardPendingReports discardPendingReports_;
    PrepareForOptIn prepareForOptIn_;
    std::unique_ptr<CrashDiagnosticsClient> client_;
    std::optional<bool> lastConsent_;
    bool requiresCachePurgeConfirmation_ = false;
    bool includesErrorReports_ = false;
    DiagnosticRateLimiter limiter_;
    std::shared_ptr<const Clock> clock_;
};

} // namespace vell
