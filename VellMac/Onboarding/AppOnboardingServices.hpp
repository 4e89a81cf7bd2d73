#pragma once

// The setup's seam bound to the running application: the app model's permissions and
// announcements, its model selection, the availability center, the settings, the process's event
// log and the usage hook. Main thread only; everything given must outlive it.

#include "VellMac/Onboarding/OnboardingModel.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vell {

class AppModel;
class ModelAvailabilityCenter;
class ModelSelection;

class AppOnboardingServices final : public OnboardingServices {
public:
    // `recordUsageMilestone` is the usage funnel's hook; empty: nothing is recorded.
    AppOnboardingServices(AppModel& appModel, AppSettings& settings, ModelSelection& selection,
                          ModelAvailabilityCenter& center,
                          std::function<void(SetupMilestone)> recordUsageMilestone = {});

    AppSettings& settings() override { return settings_; }
    const std::vector<ASRModelDescriptor>& modelDescriptors() const override;
    const std::vector<DiarizationModelDescriptor>& diarizationDescriptors() const override;
    std::vector<std::string> preferredLocaleIdentifiers() const override;
    std::int64_t hostMacOSMajorVersion() const override;
    std::int64_t physicalMemoryBytes() const override;
    std::optional<std::int64_t> availableDiskBytes() const override;

    PermissionSnapshot permissions() const override;
    void refreshPermissions() override;
    SystemEventsPermissionState systemEventsPermission() const override;
    bool isRequestingSystemEventsPermission() const override;
    void refreshSystemEventsPermission() override;
    void requestMicrophonePermission() override;
    void requestAccessibilityPermission() override;
    void requestSystemEventsPermission() override;

    std::optional<PreparationSummary> ambient() const override;
    bool isInstalled(const std::string& modelID) const override;
    void setPrimaryModel(const std::string& modelID) override;
    void prepareModel(const std::string& modelID) override;
    void prepareSupportingModels() override;

    void recordEvent(std::string_view kind, std::string_view detail) override;
    void recordUsageMilestone(SetupMilestone milestone) override;

    Subscription observeAppModelChanges(std::function<void()> callback) override;
    Subscription observePermissions(std::function<void(const PermissionSnapshot&)>) override;
    Subscription
        observeSystemEventsPermission(std::function<void(SystemEventsPermissionState)>) override;
    Subscription observeAvailability(std::function<void()> callback) override;

private:
    AppModel& appModel_;
    AppSettings& settings_;
    ModelSelection& selection_;
    ModelAvailabilityCenter& center_;
    std::function<void(SetupMilestone)> recordUsageMilestone_;
    std::int64_t physicalMemoryBytes_;
};

// The user's preferred locales from the environment's LANGUAGE list, else LC_ALL, LC_MESSAGES
// or LANG, without encoding or modifier ("de_DE.UTF-8@euro" is "de_DE"); "C" and "POSIX" are
// no preference.
std::vector<std::string>
preferredLocaleIdentifiersFromEnvironment(const std::function<const char*(const char*)>& getenv);

} // namespace vell
