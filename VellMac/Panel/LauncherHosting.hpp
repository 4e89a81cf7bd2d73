#pragma once

// What the floating panel needs of the launcher: its state (idle means the panel is in
// dictation mode), whether a state wants the panel to hold key status, and the routing of the
// keys the panel takes while the launcher is open. Main thread.

#include "VellCore/Concurrency/Subscription.hpp"

#include <functional>
#include <string>

namespace vell {

enum class CommandFeatureState {
    idle,
    running,
    performing,
    closing,
    review,
    quicklinkInput,
    result,
    listening,
    routing,
    search
};

// The launcher controller as the panel drives it.
class LauncherControl {
public:
    virtual ~LauncherControl() = default;
    virtual CommandFeatureState state() const = 0;
    // Every later state.
    virtual Subscription observeState(std::function<void(CommandFeatureState)> observer) = 0;
    virtual void confirm() = 0;
    virtual void cancel() = 0;
    // Opens the selected item (the action "open").
    virtual void activateSelected() = 0;
    virtual void moveSelection(int offset) = 0;
    virtual void returnToResults() = 0;
    virtual void openSearch() = 0;
    virtual const std::string& query() const = 0;
    // Runs the query's change handling as any edit does.
    virtual void setQuery(std::string query) = 0;
};

namespace HUDSpaceMembershipPolicy {
// Whether the launcher in `state` wants the panel to hold key status.
bool reclaimsKey(CommandFeatureState state);
} // namespace HUDSpaceMembershipPolicy

// The keys a key-taking panel reports while the launcher is open.
struct LauncherKeyCallbacks {
    std::function<void()> confirm;
    std::function<void()> cancel;
    // Each answers whether it used the key; otherwise the key goes on as usual.
    std::function<bool(int offset)> moveSelection;
    std::function<bool()> goBack;
    std::function<bool(const std::string& text)> typeQuery;
};

// What the routing reads of and calls on the app model.
struct LauncherKeyContext {
    // Null while the application has no launcher: every callback is inert.
    std::function<LauncherControl*()> launcher;
    std::function<bool()> dictationIsRecording;
    std::function<void()> toggleCommandCapture;
    std::function<void()> cancelDictation;
};

LauncherKeyCallbacks makeLauncherKeyCallbacks(LauncherKeyContext context);

} // namespace vell
