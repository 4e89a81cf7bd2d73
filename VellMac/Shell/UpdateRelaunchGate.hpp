#pragma once

// Holds back an update's relaunch while work that must not be cut off is in progress (a
// dictation, a meeting capture, an analysis, command work) and lets it happen as soon as all of
// it is idle. Main thread.

#include "VellCore/Concurrency/Subscription.hpp"

#include <functional>
#include <vector>

namespace vell {

class AppModel;

class UpdateRelaunchGate {
public:
    // Resumes a postponed relaunch: true relaunches, false abandons it.
    using Continuation = std::function<void(bool relaunch)>;

    bool protectedWorkIsActive() const { return protectedWorkIsActive_; }
    bool hasPendingContinuation() const { return static_cast<bool>(pending_); }

    // The updater's hook: false lets the relaunch go at once; true keeps `continuation` until
    // the work is idle. A relaunch postponed earlier and not yet run is resumed as abandoned,
    // so the updater never waits on a continuation nobody will call.
    bool postponeRelaunch(Continuation continuation);
    // The busy value changed; idle runs the pending relaunch, once.
    void setBusy(bool busy);

private:
    bool protectedWorkIsActive_ = false;
    Continuation pending_;
};

// Follows the app model's busy flags (dictation phase, meeting phase, command work) into the
// gate; the first value is delivered at once, repeated equal values are dropped.
std::vector<Subscription> followBusyWork(AppModel& model, UpdateRelaunchGate& gate);

} // namespace vell
