#pragma once

// The state and logic of the first-run setup in the Welcome window: which step shows, how the
// user moves between steps, which languages and recognition models are offered and which is
// preselected, what a confirmed step writes (settings, the availability center, the event log),
// how the diagnostics choice reaches the settings, and how the permissions are polled while the
// last step is open. The pages only read its state and call its operations; everything that
// lasts goes through `OnboardingServices`.
//
// Main thread only. Subscriptions, hops and the poll hold the model weakly: a delivery after it
// is gone does nothing. Without Qt: the widgets tie to its published properties.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/Subscription.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/DiarizationModelDescriptor.hpp"
#include "VellCore/Models/ModelRecommender.hpp"
#include "VellMac/AppModel/PermissionClient.hpp"
#include "VellMac/AppModel/PublishedProperty.hpp"
#include "VellModelStore/Summary/PreparationSummary.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class AppSettings;

enum class OnboardingStep { welcome = 0, language = 1, theme = 2, permissions = 3 };
inline constexpr OnboardingStep allOnboardingSteps[] = {
    OnboardingStep::welcome, OnboardingStep::language, OnboardingStep::theme,
    OnboardingStep::permissions};
// 0…3; anything else gives no step.
std::optional<OnboardingStep> onboardingStepFromRawValue(int raw);

// The usage milestones of the setup, by their funnel names ("app_setup_welcome", …).
enum class SetupMilestone {
    setupWelcome,
    setupLanguage,
    setupTheme,
    setupPermissions,
    modelReady,
    setupCompleted
};
std::string_view rawValue(SetupMilestone milestone);

// What the setup uses of the application: the app model's permission and model-selection
// operations, the availability center, the settings, the event log and the usage hook. The
// application implements it over its app model; tests over fakes. Main thread.
class OnboardingServices {
public:
    virtual ~OnboardingServices() = default;

    virtual AppSettings& settings() = 0;
    virtual const std::vector<ASRModelDescriptor>& modelDescriptors() const = 0;
    virtual const std::vector<DiarizationModelDescriptor>& diarizationDescriptors() const = 0;
    // The user's preferred locale identifiers, most preferred first ("de_DE", "en").
    virtual std::vector<std::string> preferredLocaleIdentifiers() const = 0;
    virtual std::int64_t hostMacOSMajorVersion() const = 0;
    virtual std::int64_t physicalMemoryBytes() const = 0;
    // Free space where models are stored; none when it cannot be read.
    virtual std::optional<std::int64_t> availableDiskBytes() const = 0;

    // Permissions, as the app model publishes them.
    virtual PermissionSnapshot permissions() const = 0;
    // Sets the published permissions from the permission client's snapshot.
    virtual void refreshPermissions() = 0;
    virtual SystemEventsPermissionState systemEventsPermission() const = 0;
    virtual bool isRequestingSystemEventsPermission() const = 0;
    virtual void refreshSystemEventsPermission() = 0;
    virtual void requestMicrophonePermission() = 0;
    virtual void requestAccessibilityPermission() = 0;
    virtual void requestSystemEventsPermission() = 0;

    // Models.
    virtual std::optional<PreparationSummary> ambient() const = 0;
    // Installed: cold, warming or warm.
    virtual bool isInstalled(const std::string& modelID) const = 0;
    virtual void setPrimaryModel(const std::string& modelID) = 0;
    virtual void prepareModel(const std::string& modelID) = 0;
    virtual void prepareSupportingModels() = 0;

    // The local event log and the usage funnel's milestone hook (absent: nothing).
    virtual void recordEvent(std::string_view kind, std::string_view detail) = 0;
    virtual void recordUsageMilestone(SetupMilestone milestone) = 0;

    // Announcements. Each callback runs on the main thread; the ones marked "now" get the
    // current value first.
    virtual Subscription observeAppModelChanges(std::function<void()> callback) = 0;
    virtual Subscription observePermissions(std::function<void(const PermissionSnapshot&)>) = 0;
    virtual Subscription
        observeSystemEventsPermission(std::function<void(SystemEventsPermissionState)>) = 0;
    // Every publication of the availability map, the current one included (now).
    virtual Subscription observeAvailability(std::function<void()> callback) = 0;
};

class OnboardingModel : public std::enable_shared_from_this<OnboardingModel> {
public:
    using Step = OnboardingStep;

    // `clock` paces the permission poll; `services` must outlive the model.
    static std::shared_ptr<OnboardingModel> make(MainExecutor& main, std::shared_ptr<Clock> clock,
                                                 OnboardingServices& services);
    ~OnboardingModel();
    OnboardingModel(const OnboardingModel&) = delete;
    OnboardingModel& operator=(const OnboardingModel&) = delete;

    static constexpr double permissionPollInterval = 0.75;

    ChangeAnnouncement objectWillChange;
    PublishedProperty<Step> step;
    // English name of the transcription language, one of `availableLanguages`.
    PublishedProperty<std::string> language;
    PublishedProperty<std::vector<ModelRecommendation>> recommendations;
    PublishedProperty<std::string> selectedModelID;
    PublishedProperty<bool> showsAlternatives;
    // The welcome page's diagnostics box.
    PublishedProperty<bool> shareCrashDiagnosticsChoice;

    // The permissions page sent the automation request and waits for its grant.
    bool awaitingSystemEventsGrant = false;
    // Brings the Welcome window forward; set by the window controller.
    std::function<void()> returnToSetup;

    const std::vector<std::string>& availableLanguages() const { return availableLanguages_; }
    bool crashDiagnosticsChoiceIsCommitted() const { return choiceIsCommitted_; }
    bool isSynchronizingCrashDiagnosticsChoice() const { return isSynchronizingChoice_; }
    bool awaitingAccessibilityGrant() const { return awaitingAccessibilityGrant_; }
    // The permission poll runs.
    bool isPolling() const { return pollTask_.has_value(); }
    OnboardingServices& services() const { return services_; }

    // ---- Derived, read fresh ---------------------------------------------------------------
    std::optional<ModelRecommendation> recommendation() const;
    std::optional<DiarizationModelDescriptor> selectedSpeakerDescriptor() const;
    std::optional<std::string> downloadFootnote() const;
    std::optional<std::string> diskWarning() const;
    bool microphoneGranted() const;
    bool microphoneRequestEnabled() const;
    std::string microphoneActionTitle() const;
    bool accessibilityGranted() const;
    std::string systemEventsActionTitle() const;
    std::optional<std::string> systemEventsGuidance() const;
    std::optional<PreparationSummary> ambient() const;
    bool selectedModelIsInstalled() const;
    // The first eligible recommendation: the one the language page calls recommended.
    std::optional<ModelRecommendation> recommendedModel() const;

    // ---- Operations --------------------------------------------------------------------------
    void getStarted();
    void confirmLanguageAndModel();
    void confirmTheme();
    void back();
    void requestMicrophone();
    void requestAccessibility();
    // The permissions page's automation button: only on the permissions step and while no
    // request runs.
    void requestSystemEvents();
    void startPermissionPolling();
    void stopPermissionPolling();
    void stop() { stopPermissionPolling(); }

    // "Vell One downloads …. After that, no internet needed."
    struct SpeakerDownload {
        std::string displayName;
        std::int64_t bytes = 0;
    };
    static std::string downloadFootnote(std::int64_t bytes,
                                        const std::optional<SpeakerDownload>& speaker);
    // Twice the download must be free; none when it is, or when the free space is unknown.
    static std::optional<std::string> diskShortfallMessage(std::int64_t downloadBytes,
                                                           std::optional<std::int64_t> available);

private:
    OnboardingModel(MainExecutor& main, std::shared_ptr<Clock> clock, OnboardingServices& services);
    void construct();
    std::vector<ModelRecommendation> rank(const std::string& forLanguage) const;
    void rerank();
    void stepChanged();
    void recordModelReadiness();
    void choiceChanged();
    void applyCrashDiagnosticsChoice(bool share);
    void synchronizeCrashDiagnosticsChoice(bool value);
    void returnAfterAccessibilityGrant();
    void returnAfterSystemEventsGrant();
    void pollTick();
    void announce();
    void announceAndRecordReadiness();
    // Runs `action` with the model on the next turn of the main thread.
    void hop(void (OnboardingModel::*action)());

    MainExecutor& main_;
    std::shared_ptr<Clock> clock_;
    OnboardingServices& services_;
    std::vector<std::string> availableLanguages_;
    bool choiceIsCommitted_ = false;
    bool isSynchronizingChoice_ = false;
    bool awaitingAccessibilityGrant_ = false;
    std::optional<bool> lastAccessibility_;
    std::optional<SystemEventsPermissionState> lastSystemEvents_;
    std::vector<Subscription> observers_;
    std::optional<TaskHandle<void>> pollTask_;
};

} // namespace vell
