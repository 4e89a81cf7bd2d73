#pragma once
// The toolbar search that rests as an icon-sized field and widens only while it is used: whether
// it is open, reported through `isShown`. Open while the user interacts with it, while it is
// edited, while it still shrinks back and while it holds text; closed only once the field and the
// views around it have finished shrinking. Main thread; the widget feeds it the field's state.

#include <functional>

namespace vell::design {

class CollapsibleSearchState {
public:
    // What the widget reads of its field at the moment of an event.
    struct Field {
        bool isEdited = false; // it has the keyboard focus with an editor
        bool hasText = false;
        double width = 30;
        // The field and its enclosing views are where they will stay (no animation running).
        bool layoutSettled = true;
    };

    // `isShownChanged` runs when `isShown` changes, never for an equal value.
    explicit CollapsibleSearchState(std::function<void(bool)> isShownChanged)
        : isShownChanged_(std::move(isShownChanged)) {}

    bool isShown() const { return isShown_; }
    bool interactionIsActive() const { return interactionIsActive_; }
    bool isClosing() const { return isClosing_; }
    // The widget runs a 60-per-second tick while this holds.
    bool wantsTicks() const { return monitorRunning_; }
    double compactWidth() const { return compactWidth_; }

    // Every window update re-evaluates the rule.
    void windowUpdated(const Field& field);
    // A click into the field, or the application's find request while the window is the key one.
    void open(const Field& field);
    // A click elsewhere in the same window.
    void clickElsewhere(const Field& field);
    void editingEnded();
    // One tick of the closing watch.
    void tick(const Field& field);
    // The window went away.
    void detach();

    static constexpr double initialCompactWidth = 30;

private:
    void setShown(bool shown);
    void stopMonitor();

    std::function<void(bool)> isShownChanged_;
    bool isShown_ = false;
    bool interactionIsActive_ = false;
    bool isClosing_ = false;
    bool monitorRunning_ = false;
    double compactWidth_ = initialCompactWidth;
};

} // namespace vell::design
