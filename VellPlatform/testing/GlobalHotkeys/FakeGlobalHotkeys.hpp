#pragma once

// Global keys that tests press by hand: grabs can be refused, and events are sent straight to
// the handler on the calling thread.

#include "VellPlatform/GlobalHotkeys/GlobalHotkeys.hpp"

#include <map>
#include <set>

namespace vell::platform::testing {

class FakeGlobalHotkeys final : public GlobalHotkeys {
public:
    HotkeySessionSupport sessionSupport = HotkeySessionSupport::available;
    // Combinations another application holds.
    std::set<std::pair<std::uint32_t, std::uint32_t>> reserved;
    bool functionKeyReadable = false;
    bool watchSucceeds = true;

    std::map<std::uint32_t, HotkeyCombination> grabs;
    // Grabs for decision: whether each takes any modifiers.
    std::map<std::uint32_t, std::pair<HotkeyCombination, bool>> decisionGrabs;
    // The decisions, by ticket.
    std::map<std::uint64_t, bool> decisions;
    std::map<std::uint32_t, std::uint32_t> watched;
    int grabCalls = 0;

    HotkeySessionSupport support() override { return sessionSupport; }
    Subscription observeEvents(std::function<void(const HotkeyEvent&)> observer) override {
        return observers_.add(std::move(observer));
    }
    HotkeyGrabOutcome grab(std::uint32_t id, HotkeyCombination combination) override {
        ++grabCalls;
        grabs.erase(id);
        if (sessionSupport != HotkeySessionSupport::available) {
            return HotkeyGrabOutcome::unavailable;
        }
        if (reserved.count({combination.keySymbol, combination.modifiers})) {
            return HotkeyGrabOutcome::reserved;
        }
        grabs[id] = combination;
        return HotkeyGrabOutcome::grabbed;
    }
    void ungrab(std::uint32_t id) override {
        grabs.erase(id);
        decisionGrabs.erase(id);
    }
    HotkeyGrabOutcome grabForDecision(std::uint32_t id, HotkeyCombination combination,
                                      bool anyModifiers) override {
        decisionGrabs.erase(id);
        if (sessionSupport != HotkeySessionSupport::available) {
            return HotkeyGrabOutcome::unavailable;
        }
        decisionGrabs[id] = {combination, anyModifiers};
        return HotkeyGrabOutcome::grabbed;
    }
    void decide(std::uint64_t ticket, bool used) override { decisions[ticket] = used; }
    bool watch(std::uint32_t id, std::uint32_t keySymbol) override {
        if (!watchSucceeds || sessionSupport != HotkeySessionSupport::available ||
            (keySymbol == functionKeySymbol && !functionKeyReadable)) {
            return false;
        }
        watched[id] = keySymbol;
        return true;
    }
    void unwatch(std::uint32_t id) override { watched.erase(id); }
    bool canWatchFunctionKey() override { return functionKeyReadable; }

    // Sends an event as the backend would: only for a grabbed or watched identifier.
    bool send(HotkeyEvent event) {
        if (!grabs.count(event.id) && !watched.count(event.id) && !decisionGrabs.count(event.id)) {
            return false;
        }
        observers_.deliver(event);
        return true;
    }

private:
    HotkeyEventObservers observers_;
};

} // namespace vell::platform::testing
