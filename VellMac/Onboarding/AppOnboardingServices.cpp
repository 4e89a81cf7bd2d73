#include "VellMac/Onboarding/AppOnboardingServices.hpp"

#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vell {

AppOnboardingServices::AppOnboardingServices(AppModel& appModel, AppSettings& settings,
                                             ModelSelection& selection,
                                             ModelAvailabilityCenter& center,
                                             std::function<void(SetupMilestone)> milestones)
    : appModel_(appModel), settings_(settings), selection_(selection), center_(center),
      recordUsageMilestone_(std::move(milestones)),
      physicalMemoryBytes_(HostEnvironment::current().physicalMemoryBytes) {}

const std::vector<ASRModelDescriptor>& AppOnboardingServices::modelDescriptors() const {
    return selection_.modelDescriptors();
}

const std::vector<DiarizationModelDescriptor>&
AppOnboardingServices::diarizationDescriptors() const {
    return selection_.diarizationDescriptors();
}

std::vector<std::string> AppOnboardingServices::preferredLocaleIdentifiers() const {
    return preferredLocaleIdentifiersFromEnvironment([](const char* name) {
        return std::getenv(name); // NOLINT(concurrency-mt-unsafe): read on the main thread
    });
}

std::int64_t AppOnboardingServices::hostMacOSMajorVersion() const {
    return 0;
}

std::int64_t AppOnboardingServices::physicalMemoryBytes() const {
    return physicalMemoryBytes_;
}

std::optional<std::int64_t> AppOnboardingServices::availableDiskBytes() const {
    // The models folder may not exist yet: ask the nearest folder that does.
    std::filesystem::path folder = center_.paths().modelsRoot();
    std::error_code error;
    while (!folder.empty() && !std::filesystem::exists(folder, error)) {
        folder = folder.parent_path();
    }
    const auto space = std::filesystem::space(folder.empty() ? "/" : folder, error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(space.available);
}

PermissionSnapshot AppOnboardingServices::permissions() const {
    return appModel_.permissions;
}
void AppOnboardingServices::refreshPermissions() {
    appModel_.refreshPermissions();
}
SystemEventsPermissionState AppOnboardingServices::systemEventsPermission() const {
    return appModel_.systemEventsPermission;
}
bool AppOnboardingServices::isRequestingSystemEventsPermission() const {
    return appModel_.isRequestingSystemEventsPermission;
}
void AppOnboardingServices::refreshSystemEventsPermission() {
    appModel_.refreshSystemEventsPermission();
}
void AppOnboardingServices::requestMicrophonePermission() {
    appModel_.requestMicrophonePermission();
}
void AppOnboardingServices::requestAccessibilityPermission() {
    appModel_.requestAccessibilityPermission();
}
void AppOnboardingServices::requestSystemEventsPermission() {
    appModel_.requestSystemEventsPermission();
}

std::optional<PreparationSummary> AppOnboardingServices::ambient() const {
    return center_.ambient.value();
}
bool AppOnboardingServices::isInstalled(const std::string& modelID) const {
    return center_.isInstalled(modelID);
}
void AppOnboardingServices::setPrimaryModel(const std::string& modelID) {
    center_.setPrimaryModel(modelID);
}
void AppOnboardingServices::prepareModel(const std::string& modelID) {
    selection_.prepareModel(modelID);
}
void AppOnboardingServices::prepareSupportingModels() {
    selection_.prepareSupportingModels();
}

void AppOnboardingServices::recordEvent(std::string_view kind, std::string_view detail) {
    DiagnosticsCenter::shared().record(std::string(kind), std::string(detail));
}

void AppOnboardingServices::recordUsageMilestone(SetupMilestone milestone) {
    if (recordUsageMilestone_) {
        recordUsageMilestone_(milestone);
    }
}

Subscription AppOnboardingServices::observeAppModelChanges(std::function<void()> callback) {
    return appModel_.objectWillChange.subscribe(std::move(callback));
}

Subscription
AppOnboardingServices::observePermissions(std::function<void(const PermissionSnapshot&)> callback) {
    return appModel_.permissions.subscribe(std::move(callback), true);
}

Subscription AppOnboardingServices::observeSystemEventsPermission(
    std::function<void(SystemEventsPermissionState)> callback) {
    return appModel_.systemEventsPermission.subscribe(
        [callback = std::move(callback)](const SystemEventsPermissionState& state) {
            callback(state);
        },
        true);
}

Subscription AppOnboardingServices::observeAvailability(std::function<void()> callback) {
    return center_.availability.subscribe(
        [callback = std::move(callback)](const ModelAvailabilityMap&) { callback(); }, true);
}

std::vector<std::string>
preferredLocaleIdentifiersFromEnvironment(const std::function<const char*(const char*)>& getenv) {
    const auto clean = [](std::string value) -> std::optional<std::string> {
        value = value.substr(0, value.find_first_of(".@"));
        if (value.empty() || value == "C" || value == "POSIX") {
            return std::nullopt;
        }
        return value;
    };
    std::vector<std::string> identifiers;
    if (const char* list = getenv("LANGUAGE"); list && *list) {
        std::string text(list);
        std::size_t start = 0;
        while (start <= text.size()) {
            const auto end = text.find(':', start);
            if (auto value = clean(text.substr(start, end - start))) {
                identifiers.push_back(std::move(*value));
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    if (!identifiers.empty()) {
        return identifiers;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = getenv(name); value && *value) {
            if (auto cleaned = clean(value)) {
                return {std::move(*cleaned)};
            }
            return {};
        }
    }
    return {};
}

} // namespace vell
