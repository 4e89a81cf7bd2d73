#include "VellMac/Shell/WindowOpener.hpp"

#include "VellMac/Shell/LaunchRouting.hpp"

namespace vell {

WindowOpener::WindowOpener(WindowSystem& windows) : windows_(windows) {}

WindowOpener::~WindowOpener() = default;

void WindowOpener::openMainWindow() {
    if (windows_.bringForward(mainWindowIdentifier)) {
        return;
    }
    std::weak_ptr<bool> weak = alive_;
    WindowSystem* windows = &windows_;
    windows_.openURL(sceneURL("main"), [windows, weak] {
        if (!weak.lock()) {
            return;
        }
        // The new window may appear only once the link's events have run.
        windows->afterPendingEvents([windows, weak] {
            if (weak.lock()) {
                windows->bringForward(mainWindowIdentifier);
            }
        });
    });
}

void WindowOpener::openScene(std::string_view event) {
    windows_.openURL(sceneURL(event), {});
}

} // namespace vell
