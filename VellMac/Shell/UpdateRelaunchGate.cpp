#include "VellMac/Shell/UpdateRelaunchGate.hpp"

#include "VellMac/AppModel/AppModel.hpp"

#include <memory>
#include <utility>

namespace vell {

bool UpdateRelaunchGate::postponeRelaunch(Continuation continuation) {
    if (!protectedWorkIsActive_) {
        return false;
    }
    Continuation replaced = std::exchange(pending_, std::move(continuation));
    if (replaced) {
        replaced(false);
    }
    return true;
}

void UpdateRelaunchGate::setBusy(bool busy) {
    protectedWorkIsActive_ = busy;
    if (busy || !pending_) {
        return;
    }
    Continuation relaunch = std::exchange(pending_, {});
    relaunch(true);
}

std::vector<Subscription> followBusyWork(AppModel& model, UpdateRelaunchGate& gate) {
    struct Flags {
        bool dictation = false;
        bool meeting = false;
        bool commands = false;
        std::optional<bool> last;
    };
    auto flags = std::make_shared<Flags>();
    auto deliver = [flags, &gate] {
        const bool busy = flags->dictation || flags->meeting || flags->commands;
        if (flags->last == busy) {
            return;
        }
        flags->last = busy;
        gate.setBusy(busy);
    };
    flags->dictation = model.phase.get().isBusy();
    flags->meeting = model.meetingPhase.get().isBusy();
    flags->commands = model.commandWorkIsActive.get();
    deliver();
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(model.phase.subscribe([flags, deliver](const DictationPhase& phase) {
        flags->dictation = phase.isBusy();
        deliver();
    }));
    subscriptions.push_back(
        model.meetingPhase.subscribe([flags, deliver](const MeetingCapturePhase& phase) {
            flags->meeting = phase.isBusy();
            deliver();
        }));
    subscriptions.push_back(model.commandWorkIsActive.subscribe([flags, deliver](const bool& on) {
        flags->commands = on;
        deliver();
    }));
    return subscriptions;
}

} // namespace vell
