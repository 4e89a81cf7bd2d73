#pragma once

// System-wide keys of the desktop session: combinations taken from every application (grabs),
// and single keys watched while they keep going to the focused application. Keys are the
// display server's key symbols (X keysyms); held modifiers are a mask of `HotkeyModifier` bits.
//
// Events arrive on the backend's own thread, one at a time and in order; the handler must hand
// them on and return at once. Every other member may be called from any thread.

#include "VellCore/Concurrency/Subscription.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vell::platform {

namespace HotkeyModifier {
inline constexpr std::uint32_t shift = 1u << 0;
inline constexpr std::uint32_t control = 1u << 1;
inline constexpr std::uint32_t alt = 1u << 2;
inline constexpr std::uint32_t super = 1u << 3;
} // namespace HotkeyModifier

// Stands for the keyboard's own Fn key, which only the kernel's input devices report (never the
// display server); outside the range of real key symbols.
inline constexpr std::uint32_t functionKeySymbol = 0x20000000;

struct HotkeyCombination {
    std::uint32_t keySymbol = 0;
    std::uint32_t modifiers = 0;
    friend bool operator==(const HotkeyCombination&, const HotkeyCombination&) = default;
};

// Whether this session lets the application hear keys meant for other applications.
enum class HotkeySessionSupport {
    available,
    // A Wayland session: keys of other applications reach nobody else.
    needsX11Session,
    // No desktop session (no display).
    unavailable,
};

enum class HotkeyGrabOutcome {
    grabbed,
    // Another application or the desktop already holds the combination.
    reserved,
    // The keyboard has no key for the symbol.
    unknownKey,
    unavailable,
};

struct HotkeyEvent {
    // The identifier the combination was grabbed or the key watched under.
    std::uint32_t id = 0;
    bool pressed = true;
    // A press made by holding the key down.
    bool isRepeat = false;
    // Non-zero for a press of a combination grabbed for decision: the press waits for
    // `decide` with this ticket.
    std::uint64_t ticket = 0;
    friend bool operator==(const HotkeyEvent&, const HotkeyEvent&) = default;
};

// The receivers of a backend's events. Any thread; a receiver may go while events arrive, and
// its subscription may outlive the backend.
class HotkeyEventObservers {
public:
    Subscription add(std::function<void(const HotkeyEvent&)> observer) {
        std::lock_guard lock(shared_->mutex);
        const int token = shared_->next++;
        shared_->observers.emplace(token, std::move(observer));
        return Subscription([weak = std::weak_ptr<Shared>(shared_), token] {
            if (auto shared = weak.lock()) {
                std::lock_guard lock(shared->mutex);
                shared->observers.erase(token);
            }
        });
    }
    // Every observer, in the order they were added.
    void deliver(const HotkeyEvent& event) {
        std::lock_guard lock(shared_->mutex);
        for (const auto& [token, observer] : shared_->observers) {
            observer(event);
        }
    }

private:
    struct Shared {
        std::mutex mutex;
        int next = 0;
        std::map<int, std::function<void(const HotkeyEvent&)>> observers;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;

    virtual HotkeySessionSupport support() = 0;
    // Every later event goes to `observer` (each observer hears all identifiers) until the
    // subscription ends.
    virtual Subscription observeEvents(std::function<void(const HotkeyEvent&)> observer) = 0;

    // Takes the combination from every application: its presses (with repeats) and its release
    // come here only. Whatever lock keys are on (Caps Lock, Num Lock) it still matches; other
    // modifiers must be exactly those given. Grabbing an identifier again replaces its grab.
    virtual HotkeyGrabOutcome grab(std::uint32_t id, HotkeyCombination combination) = 0;
    virtual void ungrab(std::uint32_t id) = 0;

    // Takes the combination's presses from every application until each is decided: a press
    // comes with a ticket, and `decide` says whether it was used here. An unused press, or one
    // not decided within a quarter of a second, goes on to the focused application as if it had
    // never been taken. `anyModifiers`: whatever modifiers are held. Releases are not reported.
    virtual HotkeyGrabOutcome grabForDecision(std::uint32_t id, HotkeyCombination combination,
                                              bool anyModifiers) = 0;
    virtual void decide(std::uint64_t ticket, bool used) = 0;

    // Reports the presses (not repeats) and releases of one key, whatever modifiers are held,
    // without taking it from the focused application. `functionKeySymbol` watches the Fn key
    // where a keyboard reports it and its device may be read. Nothing about any other key is
    // reported or kept. False when the key cannot be watched.
    virtual bool watch(std::uint32_t id, std::uint32_t keySymbol) = 0;
    virtual void unwatch(std::uint32_t id) = 0;

    // Whether some keyboard reports the Fn key and its device may be read.
    virtual bool canWatchFunctionKey() = 0;
};

} // namespace vell::platform
