#pragma once

// Global keys of an X11 session. Combinations are passive key grabs on the root window, made
// once for each state of the lock keys (Caps Lock, Num Lock) so that they match whatever lock
// is on; a grab another client holds fails with BadAccess and reads as reserved. Held keys are
// followed through XInput2 raw key events (seen whichever window has the focus), which tell
// the release of a grabbed key and the presses and releases of a watched key; raw events of
// other keys are dropped on arrival, never kept or logged. The Fn key is read from the
// kernel's input devices that report it and that the user may read.
//
// A combination grabbed for decision is a synchronous grab: the keyboard waits while the press
// is decided, then the press is either kept or replayed to the focused window. A press not
// decided in time is replayed, so the keyboard never waits long on this application.
//
// One thread of its own reads the display connection and those devices; the handler is called
// there. On Wayland `support` answers needsX11Session and nothing is grabbed.

#include "VellPlatform/GlobalHotkeys/GlobalHotkeys.hpp"

#include <memory>
#include <string>

namespace vell::platform {

class X11GlobalHotkeys final : public GlobalHotkeys {
public:
    // `display` empty: the session's display. `inputDevices`: where the Fn key's devices are.
    explicit X11GlobalHotkeys(const std::string& display = {},
                              std::string inputDevices = "/dev/input");
    ~X11GlobalHotkeys() override;
    X11GlobalHotkeys(const X11GlobalHotkeys&) = delete;
    X11GlobalHotkeys& operator=(const X11GlobalHotkeys&) = delete;

    HotkeySessionSupport support() override;
    Subscription observeEvents(std::function<void(const HotkeyEvent&)> observer) override;
    HotkeyGrabOutcome grab(std::uint32_t id, HotkeyCombination combination) override;
    void ungrab(std::uint32_t id) override;
    HotkeyGrabOutcome grabForDecision(std::uint32_t id, HotkeyCombination combination,
                                      bool anyModifiers) override;
    void decide(std::uint64_t ticket, bool used) override;
    bool watch(std::uint32_t id, std::uint32_t keySymbol) override;
    void unwatch(std::uint32_t id) override;
    bool canWatchFunctionKey() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vell::platform
