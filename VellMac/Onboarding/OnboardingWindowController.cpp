#include "VellMac/Onboarding/OnboardingWindowController.hpp"

#include "VellMac/Settings/AppSettings.hpp"

namespace vell {

OnboardingWindowController::OnboardingWindowController(MainExecutor& main,
                                                       std::shared_ptr<Clock> clock,
                                                       OnboardingServices& services,
                                                       std::function<void()> openWindow,
                                                       std::function<void()> completed)
    : services_(services), onboarding_(OnboardingModel::make(main, std::move(clock), services)),
      openWindow_(std::move(openWindow)), completed_(std::move(completed)) {
    // The model may outlive this controller in a pending hop; it must not reach it then.
    onboarding_->returnToSetup = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock() && returnToWindow) {
            returnToWindow();
        }
    };
}

OnboardingWindowController::~OnboardingWindowController() {
    onboarding_->returnToSetup = nullptr;
    onboarding_->stop();
}

void OnboardingWindowController::show() {
    if (hasCompleted_) {
        return;
    }
    if (!services_.settings().hasCompletedOnboarding.get()) {
        services_.recordUsageMilestone(SetupMilestone::setupWelcome);
    }
    if (onboarding_->step.get() == OnboardingStep::permissions && !onboarding_->isPolling()) {
        services_.refreshPermissions();
        onboarding_->startPermissionPolling();
    }
    if (openWindow_) {
        openWindow_();
    }
}

void OnboardingWindowController::finish() {
    if (hasCompleted_ || onboarding_->step.get() != OnboardingStep::permissions ||
        !services_.isInstalled(onboarding_->selectedModelID.get())) {
        return;
    }
    services_.recordEvent("onboarding_completed", "step=finish");
    if (!services_.settings().hasCompletedOnboarding.get()) {
        services_.recordUsageMilestone(SetupMilestone::modelReady);
        services_.recordUsageMilestone(SetupMilestone::setupCompleted);
    }
    hasCompleted_ = true;
    onboarding_->stop();
    // The window closes before control goes back: `completed` usually drops this controller and
    // the window with it, so nothing may reach either afterwards.
    if (dismissWindow) {
        dismissWindow();
    }
    auto completed = completed_;
    if (completed) {
        completed();
    }
}

} // namespace vell
