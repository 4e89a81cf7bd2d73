#include "VellMac/Onboarding/OnboardingPresentation.hpp"

#include "VellMac/AppModel/StorageWork.hpp"
#include "VellMac/Models/ASRModelRegistry.hpp"

#include <algorithm>

namespace vell {

std::vector<OnboardingModelOption>
onboardingModelOptions(const std::vector<ModelRecommendation>& recommendations) {
    std::vector<ModelRecommendation> sorted = recommendations;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return pickerOrder(a.descriptor) < pickerOrder(b.descriptor);
    });
    std::vector<OnboardingModelOption> options;
    for (const auto& entry : sorted) {
        OnboardingModelOption option;
        option.id = entry.id();
        option.title = pickerName(entry.descriptor);
        option.subtitle = entry.advisory.value_or(entry.descriptor.detail);
        if (entry.ineligibility) {
            option.unavailableReason = entry.ineligibility->summary();
        }
        option.groupTitle = pickerFamily(entry.descriptor);
        options.push_back(std::move(option));
    }
    return options;
}

std::optional<OnboardingModelDetail>
onboardingModelDetail(const std::vector<ModelRecommendation>& recommendations,
                      const std::string& id) {
    const auto found = std::find_if(recommendations.begin(), recommendations.end(),
                                    [&](const auto& entry) { return entry.id() == id; });
    if (found == recommendations.end()) {
        return std::nullopt;
    }
    const ASRModelDescriptor& descriptor = found->descriptor;
    OnboardingModelDetail detail;
    detail.title = pickerName(descriptor);
    detail.detail = descriptor.detail;
    if (found->advisory) {
        detail.detail += (detail.detail.empty() ? "" : " ") + *found->advisory;
    }
    detail.size = StorageWork::formattedFileSize(descriptor.approximateDownloadBytes);
    if (descriptor.performanceProfile) {
        detail.speed = descriptor.performanceProfile->speedRating();
        detail.accuracy = descriptor.performanceProfile->accuracyRating();
    }
    if (found->ineligibility) {
        detail.unavailableReason = found->ineligibility->summary();
    }
    detail.modelName = checkpointName(descriptor);
    return detail;
}

std::optional<std::string> recommendedCaption(const OnboardingModel& model) {
    const auto recommended = model.recommendedModel();
    if (!recommended || recommended->id() != model.selectedModelID.get()) {
        return std::nullopt;
    }
    return "Recommended for " + model.language.get();
}

OnboardingPrimaryButton onboardingPrimaryButton(const OnboardingModel& model) {
    switch (model.step.get()) {
    case OnboardingStep::welcome:
        return {"Download & continue", false};
    case OnboardingStep::language: {
        const auto chosen = model.recommendation();
        return {"Download & continue", chosen && chosen->isEligible()};
    }
    case OnboardingStep::theme:
        return {"Continue", true};
    case OnboardingStep::permissions:
        return {"Open Vell One", model.selectedModelIsInstalled()};
    }
    return {};
}

void runOnboardingPrimaryAction(OnboardingModel& model, const std::function<void()>& finished) {
    switch (model.step.get()) {
    case OnboardingStep::welcome:
    case OnboardingStep::language:
        model.confirmLanguageAndModel();
        return;
    case OnboardingStep::theme:
        model.confirmTheme();
        return;
    case OnboardingStep::permissions:
        if (finished) {
            finished();
        }
        return;
    }
}

DownloadStripShown downloadStripShown(const std::optional<PreparationSummary>& summary,
                                      bool modelIsReady) {
    if (modelIsReady) {
        return DownloadStripShown::ready;
    }
    if (summary && summary->kind == PreparationSummary::Kind::failed) {
        return DownloadStripShown::failed;
    }
    return DownloadStripShown::progress;
}

bool showsAutomationRow(const OnboardingModel& model) {
    OnboardingServices& services = model.services();
    return services.systemEventsPermission() != SystemEventsPermissionState::unavailable ||
           services.isRequestingSystemEventsPermission();
}

std::vector<std::string> permissionsFooter(const OnboardingModel& model) {
    std::vector<std::string> lines;
    if (!model.accessibilityGranted()) {
        lines.emplace_back("Turn on the accessibility bus so Vell One can type into other apps.");
    }
    if (auto guidance = showsAutomationRow(model) ? model.systemEventsGuidance() : std::nullopt) {
        lines.push_back(std::move(*guidance));
    }
    return lines;
}

} // namespace vell
