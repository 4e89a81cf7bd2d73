#pragma once

// The first page of the Welcome window: the wordmark, the heading, "Get started", the one
// diagnostics choice of the setup with the terms and privacy links, and the card of product
// orbs. It holds nothing of its own: it draws from its three inputs, so it can also be drawn
// with a fixed box and an empty action. Main thread.

#include "VellDesign/Theme/Theme.hpp"

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QPushButton;

namespace vell {

inline constexpr const char* productSiteTermsURL = "https://vell.one/terms";
inline constexpr const char* productSitePrivacyURL = "https://vell.one/privacy";

class OnboardingWelcomeView final : public QWidget {
public:
    // `shareDiagnostics` reads and `setShareDiagnostics` writes the box's value.
    OnboardingWelcomeView(std::function<bool()> shareDiagnostics,
                          std::function<void(bool)> setShareDiagnostics,
                          std::function<void()> getStarted, std::string diagnosticsDescription,
                          const design::DesignEnvironment& environment, QWidget* parent = nullptr);
    // The box shows the current value of the binding.
    void refresh(const std::string& diagnosticsDescription);
    QCheckBox* diagnosticsBox() const { return box_; }
    QPushButton* getStartedButton() const { return getStartedButton_; }
    // Return runs "Get started".
    void runDefault();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<bool()> shareDiagnostics_;
    std::function<void(bool)> setShareDiagnostics_;
    std::function<void()> getStarted_;
    QCheckBox* box_;
    QPushButton* getStartedButton_;
};

} // namespace vell
