#include "VellCore/Dictation/FunctionDictationGesture.hpp"

#include <cmath>

namespace vell {

namespace {

double atLeast(double value, double minimum) {
    return std::isnan(value) || value < minimum ? minimum : value;
}

} // namespace

FunctionDictationGesture::FunctionDictationGesture(double doubleTapInterval,
                                                   double maximumTapDuration,
                                                   bool pushToTalkEnabled, bool doubleTapEnabled)
    : doubleTapInterval_(atLeast(doubleTapInterval, 0.1)),
      maximumTapDuration_(atLeast(maximumTapDuration, 0.05)), pushToTalkEnabled_(pushToTalkEnabled),
      doubleTapEnabled_(doubleTapEnabled) {}

void FunctionDictationGesture::configure(bool pushToTalkEnabled, bool doubleTapEnabled) {
    if (mode_ != Mode::idle) {
        return;
    }
    pushToTalkEnabled_ = pushToTalkEnabled;
    doubleTapEnabled_ = doubleTapEnabled;
}

void FunctionDictationGesture::reset() {
    mode_ = Mode::idle;
    pressStartedAt_.reset();
    secondPressDeadline_.reset();
    lockedStopSuppressionDeadline_.reset();
}

FunctionDictationGesture::Action FunctionDictationGesture::resetEndingPushToTalk() {
    reset();
    return pushToTalkEnabled_ ? Action::finishPushToTalk : Action::none;
}

FunctionDictationGesture::Action FunctionDictationGesture::press(double at) {
    switch (mode_) {
    case Mode::idle:
        if (!pushToTalkEnabled_ && !doubleTapEnabled_) {
            return Action::none;
        }
        mode_ = Mode::pushToTalk;
        pressStartedAt_ = at;
        return pushToTalkEnabled_ ? Action::beginPushToTalk : Action::none;
    case Mode::pushToTalk:
        return pressWhilePushToTalk(at);
    case Mode::locked:
        if (lockedStopSuppressionDeadline_ && at <= *lockedStopSuppressionDeadline_) {
            return Action::none;
        }
        reset();
        return Action::finishLockedRecording;
    }
    return Action::none;
}

FunctionDictationGesture::Action FunctionDictationGesture::pressWhilePushToTalk(double at) {
    if (!doubleTapEnabled_ || !secondPressDeadline_) {
        return Action::none;
    }
    if (at > *secondPressDeadline_) {
        return resetEndingPushToTalk();
    }
    mode_ = Mode::locked;
    pressStartedAt_ = at;
    secondPressDeadline_.reset();
    lockedStopSuppressionDeadline_ = at + doubleTapInterval_;
    return pushToTalkEnabled_ ? Action::lockRecording : Action::beginLockedRecording;
}

FunctionDictationGesture::Action FunctionDictationGesture::release(double at) {
    switch (mode_) {
    case Mode::idle:
        return Action::none;
    case Mode::locked:
        pressStartedAt_.reset();
        return Action::none;
    case Mode::pushToTalk:
        return releaseWhilePushToTalk(at);
    }
    return Action::none;
}

FunctionDictationGesture::Action FunctionDictationGesture::releaseWhilePushToTalk(double at) {
    if (!pressStartedAt_) {
        return Action::none;
    }
    if (pushToTalkEnabled_ && at - *pressStartedAt_ >= maximumTapDuration_) {
        reset();
        return Action::finishPushToTalk;
    }
    if (doubleTapEnabled_) {
        pressStartedAt_.reset();
        secondPressDeadline_ = at + doubleTapInterval_;
        return Action::waitForSecondPress;
    }
    return resetEndingPushToTalk();
}

FunctionDictationGesture::Action FunctionDictationGesture::doubleTapWindowElapsed(double at) {
    if (mode_ == Mode::pushToTalk && secondPressDeadline_ && at >= *secondPressDeadline_) {
        return resetEndingPushToTalk();
    }
    return Action::none;
}

FunctionDictationGesture::Action FunctionDictationGesture::finishLockedRecording() {
    if (mode_ != Mode::locked) {
        return Action::none;
    }
    reset();
    return Action::finishLockedRecording;
}

} // namespace vell
