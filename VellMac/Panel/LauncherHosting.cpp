#include "VellMac/Panel/LauncherHosting.hpp"

#include <memory>

namespace vell {

bool HUDSpaceMembershipPolicy::reclaimsKey(CommandFeatureState state) {
    switch (state) {
    case CommandFeatureState::review:
    case CommandFeatureState::quicklinkInput:
    case CommandFeatureState::result:
    case CommandFeatureState::listening:
    case CommandFeatureState::routing:
    case CommandFeatureState::search:
        return true;
    case CommandFeatureState::idle:
    case CommandFeatureState::running:
    case CommandFeatureState::performing:
    case CommandFeatureState::closing:
        return false;
    }
    return false;
}

namespace {

bool isVoiceQuery(CommandFeatureState state) {
    return state == CommandFeatureState::listening || state == CommandFeatureState::routing;
}

bool isInputReview(CommandFeatureState state) {
    return state == CommandFeatureState::review || state == CommandFeatureState::quicklinkInput;
}

void call(const std::function<void()>& callback) {
    if (callback) {
        callback();
    }
}

} // namespace

LauncherKeyCallbacks makeLauncherKeyCallbacks(LauncherKeyContext context) {
    auto shared = std::make_shared<LauncherKeyContext>(std::move(context));
    const auto launcher = [shared]() -> LauncherControl* {
        return shared->launcher ? shared->launcher() : nullptr;
    };
    LauncherKeyCallbacks callbacks;
    callbacks.confirm = [shared, launcher] {
        LauncherControl* commands = launcher();
        if (!commands) {
            return;
        }
        const auto state = commands->state();
        if (isInputReview(state)) {
            commands->confirm();
        } else if (state == CommandFeatureState::result) {
            commands->cancel();
        } else if (state == CommandFeatureState::search) {
            commands->activateSelected();
        } else if (state == CommandFeatureState::listening && shared->dictationIsRecording &&
                   shared->dictationIsRecording()) {
            call(shared->toggleCommandCapture);
        }
    };
    callbacks.cancel = [shared, launcher] {
        LauncherControl* commands = launcher();
        if (!commands) {
            return;
        }
        if (isVoiceQuery(commands->state())) {
            call(shared->cancelDictation);
        } else {
            commands->cancel();
        }
    };
    callbacks.moveSelection = [launcher](int offset) {
        LauncherControl* commands = launcher();
        if (!commands || commands->state() != CommandFeatureState::search) {
            return false;
        }
        commands->moveSelection(offset);
        return true;
    };
    callbacks.goBack = [launcher] {
        LauncherControl* commands = launcher();
        if (!commands) {
            return false;
        }
        const auto state = commands->state();
        if (!isInputReview(state) && state != CommandFeatureState::result) {
            return false;
        }
        commands->returnToResults();
        return true;
    };
    callbacks.typeQuery = [shared, launcher](const std::string& text) {
        LauncherControl* commands = launcher();
        if (!commands) {
            return false;
        }
        const auto state = commands->state();
        if (state == CommandFeatureState::search) {
            commands->setQuery(commands->query() + text);
            return true;
        }
        if (isVoiceQuery(state)) {
            call(shared->cancelDictation);
            commands->openSearch();
            commands->setQuery(text);
            return true;
        }
        return false;
    };
    return callbacks;
}

} // namespace vell
