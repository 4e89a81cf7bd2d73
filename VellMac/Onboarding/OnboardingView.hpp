#pragma once

// The whole content of the Welcome window (840 × 500): the step indicator, one page per step
// of the setup and the footer with "Back" and the primary button. It redraws from the setup's
// model and acts only through it; the window follows the theme the user picks at once. And the
// window itself, over the window controller. Main thread.

#include "VellDesign/Motion/Scheduler.hpp"
#include "VellDesign/Theme/Theme.hpp"
#include "VellMac/Onboarding/OnboardingWindowController.hpp"

#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

class QVBoxLayout;

namespace vell {

class OnboardingPillButton;
class OnboardingStepIndicator;

class OnboardingView final : public QWidget {
public:
    // `finished` is the primary button's action on the permissions step.
    OnboardingView(OnboardingModel& model, std::function<void()> finished,
                   const design::DesignEnvironment& environment, QWidget* parent = nullptr,
                   design::Scheduler& scheduler = design::applicationScheduler());
    // The desktop's appearance changed.
    void setEnvironment(const design::DesignEnvironment& environment);
    // The environment the pages draw with: the given one in the chosen theme.
    const design::DesignEnvironment& environment() const { return environment_; }

    QWidget* page() const { return page_; }
    OnboardingPillButton* backButton() const { return back_; }
    OnboardingPillButton* primaryButton() const { return primary_; }
    QWidget* footer() const { return footer_; }
    OnboardingStepIndicator* stepIndicator() const { return indicator_; }
    // Redraws what the model's state shows now (also run after every change).
    void refresh();
    // The new page's opacity now: it fades in (and, with motion, rises 10 points) after a step
    // change; 1 once arrived.
    double pageOpacity() const;
    // Applies the step transition at the scheduler's present time (the frame timer calls it).
    void advanceTransition();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void runPrimary();
    void placeFooter();

    OnboardingModel& model_;
    std::function<void()> finished_;
    design::DesignEnvironment given_;
    design::DesignEnvironment environment_;
    QVBoxLayout* layout_ = nullptr;
    OnboardingStepIndicator* indicator_ = nullptr;
    QWidget* page_ = nullptr;
    OnboardingStep pageStep_ = OnboardingStep::welcome;
    QWidget* footer_ = nullptr;
    OnboardingPillButton* back_ = nullptr;
    OnboardingPillButton* primary_ = nullptr;
    design::Scheduler& scheduler_;
    // The arriving page: shown 0.1 s after the change, on a spring of 0.34 s.
    std::optional<double> arrivalStart_;
    QTimer* frames_ = nullptr;
};

// The Welcome window: "Welcome", fixed at the content's size. Closing it only stops the
// setup's permission poll; the controller brings it back where the user left. The controller
// must outlive the window; the window may be destroyed from the controller's `completed`.
class OnboardingWindow final : public QWidget {
public:
    OnboardingWindow(OnboardingWindowController& controller,
                     const design::DesignEnvironment& environment, QWidget* parent = nullptr,
                     design::Scheduler& scheduler = design::applicationScheduler());
    ~OnboardingWindow() override;
    OnboardingView* view() const { return view_; }
    void setEnvironment(const design::DesignEnvironment& environment);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    OnboardingWindowController& controller_;
    OnboardingView* view_;
};

} // namespace vell
