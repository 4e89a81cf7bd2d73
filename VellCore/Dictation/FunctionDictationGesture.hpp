#pragma once

// Hold-to-talk and double-tap-to-lock on the Fn (Globe) key. A plain value with no clock of its
// own: every event carries its time (seconds on one monotonic clock) and every call returns the
// action the caller carries out. Used on the main thread by the dictation road.

#include <optional>

namespace vell {

class FunctionDictationGesture {
public:
    enum class Mode { idle, pushToTalk, locked };

    enum class Action {
        none,
        beginPushToTalk,
        beginLockedRecording,
        // Keep any running dictation; call `doubleTapWindowElapsed` after the interval.
        waitForSecondPress,
        lockRecording,
        finishPushToTalk,
        finishLockedRecording
    };

    // The interval is raised to at least 0.1 s and the tap duration to at least 0.05 s; a value
    // that is not a number becomes that minimum.
    FunctionDictationGesture(double doubleTapInterval, double maximumTapDuration,
                             bool pushToTalkEnabled, bool doubleTapEnabled);

    double doubleTapInterval() const { return doubleTapInterval_; }
    double maximumTapDuration() const { return maximumTapDuration_; }
    Mode mode() const { return mode_; }
    bool pushToTalkEnabled() const { return pushToTalkEnabled_; }
    bool doubleTapEnabled() const { return doubleTapEnabled_; }

    // Only while idle: a gesture in progress finishes under the flags it began with.
    void configure(bool pushToTalkEnabled, bool doubleTapEnabled);

    Action press(double at);
    Action release(double at);
    Action doubleTapWindowElapsed(double at);
    // Stops a locked recording by another route (Return while locked).
    Action finishLockedRecording();
    // Back to idle, keeping the intervals and flags.
    void reset();

    friend bool operator==(const FunctionDictationGesture&,
                           const FunctionDictationGesture&) = default;

private:
    Action pressWhilePushToTalk(double at);
    Action releaseWhilePushToTalk(double at);
    // Resets, then reports the end of a push-to-talk recording if one was running.
    Action resetEndingPushToTalk();

    double doubleTapInterval_;
    double maximumTapDuration_;
    Mode mode_ = Mode::idle;
    bool pushToTalkEnabled_;
    bool doubleTapEnabled_;
    std::optional<double> pressStartedAt_;
    std::optional<double> secondPressDeadline_;
    std::optional<double> lockedStopSuppressionDeadline_;
};

} // namespace vell
