// The app model's two requests to the desktop itself: showing where the login item lives, and
// starting over once the system audio has become available.

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMac/AppModel/AppModel.hpp"

namespace vell {

void AppModel::openLoginItemSettings() {
    if (showLoginItemSettings) {
        showLoginItemSettings();
    }
}

void AppModel::relaunchAfterSystemAudioPermission() {
    // Whether the new instance could start is not looked at: this one quits either way, and the
    // new one waits for it to be gone so it does not hand its start to the old one.
    if (startRelaunch) {
        startRelaunch();
    }
    spawn(deps_.main, [weak = weak_from_this()]() -> Task<void> {
        if (const auto self = weak.lock(); self && self->requestTermination) {
            self->requestTermination();
        }
        co_return;
    });
}

} // namespace vell
