#pragma once

// Owns one setup (its `OnboardingModel`), opens the Welcome window and finishes the setup: it
// records the completion, stops the model and hands control back to the application, which
// marks setup complete and opens the main window. Lives from its creation by the application
// until `completed` runs; the window may be closed and reopened any number of times meanwhile.
// Main thread only.

#include "VellMac/Onboarding/OnboardingModel.hpp"

#include <functional>
#include <memory>

namespace vell {

class OnboardingWindowController {
public:
    // `openWindow` opens (or brings forward) the Welcome window; `completed` runs once when setup
    // finishes. `services` must outlive the controller.
    OnboardingWindowController(MainExecutor& main, std::shared_ptr<Clock> clock,
                               OnboardingServices& services, std::function<void()> openWindow,
                               std::function<void()> completed);
    ~OnboardingWindowController();
    OnboardingWindowController(const OnboardingWindowController&) = delete;
    OnboardingWindowController& operator=(const OnboardingWindowController&) = delete;

    OnboardingModel& onboarding() const { return *onboarding_; }
    OnboardingServices& services() const { return services_; }
    bool hasCompleted() const { return hasCompleted_; }

    // Closes the Welcome window; set by the window when its content comes on screen.
    std::function<void()> dismissWindow;
    // Brings the Welcome window forward when it is still visible; set by the window.
    std::function<void()> returnToWindow;

    void show();
    // On the permissions step, once the chosen model is installed; otherwise nothing.
    void finish();
    // The window closed: polling stops, the setup keeps its step and choices.
    void windowClosed() { onboarding_->stop(); }

private:
    OnboardingServices& services_;
    std::shared_ptr<OnboardingModel> onboarding_;
    std::function<void()> openWindow_;
    std::function<void()> completed_;
    bool hasCompleted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vell
