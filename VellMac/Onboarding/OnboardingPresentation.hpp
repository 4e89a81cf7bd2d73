#pragma once

// What the Welcome window's pages show for a state of the setup, as plain values: the model
// chooser's options and detail, the footer's primary button, the download strip's layer and the
// permission rows. The widgets draw these and nothing else. Pure; main thread by use.

#include "VellMac/Onboarding/OnboardingModel.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One entry of the language page's model chooser.
struct OnboardingModelOption {
    std::string id;
    std::string title;
    std::string subtitle;
    std::optional<std::string> unavailableReason;
    std::string groupTitle;
    friend bool operator==(const OnboardingModelOption&, const OnboardingModelOption&) = default;
};

// The recommendations as chooser options, stably sorted by the picker's order.
std::vector<OnboardingModelOption>
onboardingModelOptions(const std::vector<ModelRecommendation>& recommendations);

// The detail card of one option; none when the id is not among the recommendations.
struct OnboardingModelDetail {
    std::string title;
    std::string detail;
    std::string size;
    std::optional<std::int64_t> speed;
    std::optional<std::int64_t> accuracy;
    std::int64_t steps = 10;
    std::optional<std::string> unavailableReason;
    std::optional<std::string> modelName;
    friend bool operator==(const OnboardingModelDetail&, const OnboardingModelDetail&) = default;
};
std::optional<OnboardingModelDetail>
onboardingModelDetail(const std::vector<ModelRecommendation>& recommendations,
                      const std::string& id);

// "Recommended for <language>" under "Model" while the first eligible model is the chosen one.
std::optional<std::string> recommendedCaption(const OnboardingModel& model);

struct OnboardingPrimaryButton {
    std::string title;
    bool isEnabled = false;
    friend bool operator==(const OnboardingPrimaryButton&,
                           const OnboardingPrimaryButton&) = default;
};
OnboardingPrimaryButton onboardingPrimaryButton(const OnboardingModel& model);
// Runs the primary action of the current step; `finished` on the permissions step.
void runOnboardingPrimaryAction(OnboardingModel& model, const std::function<void()>& finished);

// The download strip's one visible layer.
enum class DownloadStripShown { progress, failed, ready };
DownloadStripShown downloadStripShown(const std::optional<PreparationSummary>& summary,
                                      bool modelIsReady);

// The permissions page's footer lines.
std::vector<std::string> permissionsFooter(const OnboardingModel& model);
// A desktop without automation of other applications reports it unavailable for good: no row
// (and no guidance) offering a retry that cannot succeed.
bool showsAutomationRow(const OnboardingModel& model);

// The page headings: title and message.
struct OnboardingHeading {
    const char* title;
    const char* message;
};
inline constexpr OnboardingHeading languageHeading{
    "AI on your Mac.", "Models run locally on Apple silicon. Choose your language to get started."};
inline constexpr OnboardingHeading themeHeading{
    "Choose a theme.", "Pick how Vell One looks. You can change it any time in Settings."};
inline constexpr OnboardingHeading permissionsHeading{
    "App permissions.",
    "Allow access to record your voice, type into apps, and send requests to your AI apps."};

} // namespace vell
