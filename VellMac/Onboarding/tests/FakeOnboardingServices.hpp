#pragma once

// The application as the setup sees it, over real settings in memory: permissions, the
// availability of models and the calls the setup makes are plain fields a test sets and reads.
// Changes announce themselves the way the app model's do.

#include "VellCore/Concurrency/Published.hpp"
#include "VellMac/Onboarding/OnboardingModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vell::testing {

inline ASRModelDescriptor onboardingDescriptor(std::string id, std::string name,
                                               std::vector<std::string> languages,
                                               std::int64_t bytes,
                                               std::optional<std::string> unavailable = {}) {
    ASRModelDescriptor descriptor;
    descriptor.id = std::move(id);
    descriptor.displayName = std::move(name);
    descriptor.detail = "Local transcription.";
    descriptor.runtime = "On-device \u00b7 CPU";
    descriptor.languages = std::move(languages);
    descriptor.approximateDownloadBytes = bytes;
    descriptor.unavailableReason = std::move(unavailable);
    return descriptor;
}

// The desktop's offer: the Qwen recogniser first, a German-only model, one that cannot run.
inline std::vector<ASRModelDescriptor> onboardingDescriptors() {
    return {onboardingDescriptor("qwen3-asr-0.6b", "Qwen3 ASR 0.6B", {"English", "German"},
                                 1'200'000'000),
            onboardingDescriptor("german-small", "German Small", {"German"}, 300'000'000),
            onboardingDescriptor("platform-only", "Platform Model", {"English", "Japanese"},
                                 600'000'000, "Not available on this desktop")};
}

class FakeOnboardingServices final : public OnboardingServices {
public:
    explicit FakeOnboardingServices(
        std::map<std::string, SettingsValue, std::less<>> stored = {},
        std::vector<ASRModelDescriptor> descriptors = onboardingDescriptors())
        : store(std::move(stored)), appSettings(store), descriptors_(std::move(descriptors)) {}

    InMemorySettingsStore store;
    AppSettings appSettings;
    std::vector<DiarizationModelDescriptor> speakerModels;
    std::vector<std::string> locales{"en_US"};
    std::optional<std::int64_t> freeDisk = 100'000'000'000;

    // What the setup reads; change through the setters so observers hear of it.
    PermissionSnapshot snapshot; // what the permission client would answer now
    std::optional<PreparationSummary> summary;
    std::set<std::string> installed;

    // What the setup did.
    std::vector<std::pair<std::string, std::string>> events;
    std::vector<std::string> milestones;
    std::vector<std::string> calls;
    int refreshes = 0;
    int systemEventsRefreshes = 0;
    // Runs after each prepareModel: a pretend download.
    std::function<void(const std::string&)> onPrepareModel;

    void setPermissions(PermissionSnapshot value) {
        snapshot = value;
        published_.set(value);
        changes_.set(changes_.value() + 1);
    }
    void setSystemEvents(SystemEventsPermissionState state) {
        systemEvents_ = state;
        systemEventsPublished_.set(state);
        changes_.set(changes_.value() + 1);
    }
    void setRequestingSystemEvents(bool requesting) { requesting_ = requesting; }
    void setInstalled(const std::string& modelID) {
        installed.insert(modelID);
        summary.reset();
        availability_.set(availability_.value() + 1);
    }
    void setSummary(std::optional<PreparationSummary> value) {
        summary = std::move(value);
        availability_.set(availability_.value() + 1);
    }

    AppSettings& settings() override { return appSettings; }
    const std::vector<ASRModelDescriptor>& modelDescriptors() const override {
        return descriptors_;
    }
    const std::vector<DiarizationModelDescriptor>& diarizationDescriptors() const override {
        return speakerModels;
    }
    std::vector<std::string> preferredLocaleIdentifiers() const override { return locales; }
    std::int64_t hostMacOSMajorVersion() const override { return 0; }
    std::int64_t physicalMemoryBytes() const override { return 16'000'000'000; }
    std::optional<std::int64_t> availableDiskBytes() const override { return freeDisk; }

    PermissionSnapshot permissions() const override { return published_.value(); }
    void refreshPermissions() override {
        ++refreshes;
        setPermissions(snapshot);
    }
    SystemEventsPermissionState systemEventsPermission() const override { return systemEvents_; }
    bool isRequestingSystemEventsPermission() const override { return requesting_; }
    void refreshSystemEventsPermission() override { ++systemEventsRefreshes; }
    void requestMicrophonePermission() override { calls.push_back("requestMicrophone"); }
    void requestAccessibilityPermission() override { calls.push_back("requestAccessibility"); }
    void requestSystemEventsPermission() override { calls.push_back("requestSystemEvents"); }

    std::optional<PreparationSummary> ambient() const override { return summary; }
    bool isInstalled(const std::string& modelID) const override {
        return installed.contains(modelID);
    }
    void setPrimaryModel(const std::string& modelID) override {
        calls.push_back("setPrimaryModel " + modelID);
    }
    void prepareModel(const std::string& modelID) override {
        calls.push_back("prepareModel " + modelID);
        if (onPrepareModel) {
            onPrepareModel(modelID);
        }
    }
    void prepareSupportingModels() override { calls.push_back("prepareSupportingModels"); }

    void recordEvent(std::string_view kind, std::string_view detail) override {
        events.emplace_back(kind, detail);
    }
    void recordUsageMilestone(SetupMilestone milestone) override {
        milestones.emplace_back(rawValue(milestone));
    }

    Subscription observeAppModelChanges(std::function<void()> callback) override {
        return changes_.subscribe([callback = std::move(callback)](const int&) { callback(); });
    }
    Subscription observePermissions(std::function<void(const PermissionSnapshot&)> cb) override {
        return published_.subscribe(std::move(cb), true);
    }
    Subscription
    observeSystemEventsPermission(std::function<void(SystemEventsPermissionState)> cb) override {
        return systemEventsPublished_.subscribe(
            [cb = std::move(cb)](const SystemEventsPermissionState& state) { cb(state); }, true);
    }
    Subscription observeAvailability(std::function<void()> callback) override {
        return availability_.subscribe([callback = std::move(callback)](const int&) { callback(); },
                                       true);
    }

private:
    std::vector<ASRModelDescriptor> descriptors_;
    Published<PermissionSnapshot> published_;
    SystemEventsPermissionState systemEvents_ = SystemEventsPermissionState::unavailable;
    Published<SystemEventsPermissionState> systemEventsPublished_{
        SystemEventsPermissionState::unavailable};
    bool requesting_ = false;
    Published<int> changes_{0};
    Published<int> availability_{0};
};

} // namespace vell::testing
