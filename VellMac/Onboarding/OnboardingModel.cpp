#include "VellMac/Onboarding/OnboardingModel.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellMac/AppModel/StorageWork.hpp"
#include "VellMac/Settings/AppSettings.hpp"

#include <algorithm>
#include <set>

namespace vell {

std::optional<OnboardingStep> onboardingStepFromRawValue(int raw) {
    if (raw < 0 || raw > 3) {
        return std::nullopt;
    }
    return static_cast<OnboardingStep>(raw);
}

std::string_view rawValue(SetupMilestone milestone) {
    switch (milestone) {
    case SetupMilestone::setupWelcome:
        return "app_setup_welcome";
    case SetupMilestone::setupLanguage:
        return "app_setup_language";
    case SetupMilestone::setupTheme:
        return "app_setup_theme";
    case SetupMilestone::setupPermissions:
        return "app_setup_permissions";
    case SetupMilestone::modelReady:
        return "app_model_ready";
    case SetupMilestone::setupCompleted:
        return "app_setup_completed";
    }
    return "";
}

std::shared_ptr<OnboardingModel> OnboardingModel::make(MainExecutor& main,
                                                       std::shared_ptr<Clock> clock,
                                                       OnboardingServices& services) {
    std::shared_ptr<OnboardingModel> model(new OnboardingModel(main, std::move(clock), services));
    model->construct();
    return model;
}

OnboardingModel::OnboardingModel(MainExecutor& main, std::shared_ptr<Clock> clock,
                                 OnboardingServices& services)
    : step(objectWillChange, Step::welcome), language(objectWillChange, {}),
      recommendations(objectWillChange, {}), selectedModelID(objectWillChange, {}),
      showsAlternatives(objectWillChange, false),
      shareCrashDiagnosticsChoice(objectWillChange, false), main_(main), clock_(std::move(clock)),
      services_(services) {}

OnboardingModel::~OnboardingModel() {
    if (pollTask_) {
        pollTask_->cancel();
    }
}

void OnboardingModel::construct() {
    std::set<std::string> names;
    for (const auto& descriptor : services_.modelDescriptors()) {
        for (const auto& name : descriptor.supportedLanguages.value_or(descriptor.languages)) {
            names.insert(name);
        }
    }
    availableLanguages_.assign(names.begin(), names.end());
    language.initialize(ModelRecommender::preferredLanguage(services_.preferredLocaleIdentifiers(),
                                                            availableLanguages_));

    AppSettings& settings = services_.settings();
    selectedModelID.initialize(settings.selectedASRModelID.get());

    if (settings.hasRecordedCrashDiagnosticsChoice()) {
        shareCrashDiagnosticsChoice.initialize(settings.shareCrashDiagnostics());
        choiceIsCommitted_ = true;
    } else {
        shareCrashDiagnosticsChoice.initialize(!settings.hasCompletedOnboarding.get());
        choiceIsCommitted_ = settings.hasCompletedOnboarding.get();
    }

    auto ranked = rank(language.get());
    const auto eligible = std::find_if(ranked.begin(), ranked.end(),
                                       [](const auto& entry) { return entry.isEligible(); });
    if (eligible != ranked.end()) {
        selectedModelID.initialize(eligible->id());
    }
    recommendations.initialize(std::move(ranked));

    const std::weak_ptr<OnboardingModel> weak = weak_from_this();
    step.setDidSet([this](const Step&) { stepChanged(); });
    language.setDidSet([this](const std::string&) { rerank(); });
    shareCrashDiagnosticsChoice.setDidSet([this](const bool&) { choiceChanged(); });

    observers_.push_back(services_.observeAppModelChanges([weak] {
        if (const auto self = weak.lock()) {
            self->hop(&OnboardingModel::announce);
        }
    }));
    observers_.push_back(services_.observePermissions([weak](const PermissionSnapshot& snapshot) {
        const auto self = weak.lock();
        if (!self || self->lastAccessibility_ == snapshot.accessibility) {
            return;
        }
        self->lastAccessibility_ = snapshot.accessibility;
        if (snapshot.accessibility) {
            self->hop(&OnboardingModel::returnAfterAccessibilityGrant);
        }
    }));
    observers_.push_back(
        services_.observeSystemEventsPermission([weak](SystemEventsPermissionState state) {
            const auto self = weak.lock();
            if (!self || self->lastSystemEvents_ == state) {
                return;
            }
            self->lastSystemEvents_ = state;
            if (state == SystemEventsPermissionState::granted) {
                self->hop(&OnboardingModel::returnAfterSystemEventsGrant);
            }
        }));
    observers_.push_back(services_.observeAvailability([weak] {
        if (const auto self = weak.lock()) {
            self->hop(&OnboardingModel::announceAndRecordReadiness);
        }
    }));
    bool first = true;
    observers_.push_back(
        settings.subscribeCrashDiagnosticsConsent([weak, first](const bool& value) mutable {
            if (std::exchange(first, false)) {
                return;
            }
            if (const auto self = weak.lock()) {
                self->choiceIsCommitted_ = true;
                self->synchronizeCrashDiagnosticsChoice(value);
            }
        }));
}

void OnboardingModel::hop(void (OnboardingModel::*action)()) {
    main_.schedule([weak = weak_from_this(), action] {
        if (const auto self = weak.lock()) {
            ((*self).*action)();
        }
    });
}

void OnboardingModel::announce() {
    objectWillChange.fire();
}

void OnboardingModel::announceAndRecordReadiness() {
    objectWillChange.fire();
    recordModelReadiness();
}

std::vector<ModelRecommendation> OnboardingModel::rank(const std::string& forLanguage) const {
    ModelRecommendationInput input;
    input.language = forLanguage;
    input.hostMacOSMajorVersion = services_.hostMacOSMajorVersion();
    input.physicalMemoryBytes = services_.physicalMemoryBytes();
    input.primaryTask = PrimaryCaptureTask::shortDictation;
    return ModelRecommender::rank(services_.modelDescriptors(), input);
}

void OnboardingModel::rerank() {
    auto ranked = rank(language.get());
    const auto eligible = std::find_if(ranked.begin(), ranked.end(),
                                       [](const auto& entry) { return entry.isEligible(); });
    std::optional<std::string> chosen;
    if (eligible != ranked.end()) {
        chosen = eligible->id();
    }
    recommendations = std::move(ranked);
    if (chosen) {
        selectedModelID = *chosen;
    }
}

// ---- Derived --------------------------------------------------------------------------------

std::optional<ModelRecommendation> OnboardingModel::recommendation() const {
    for (const auto& entry : recommendations.get()) {
        if (entry.id() == selectedModelID.get()) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<ModelRecommendation> OnboardingModel::recommendedModel() const {
    for (const auto& entry : recommendations.get()) {
        if (entry.isEligible()) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<DiarizationModelDescriptor> OnboardingModel::selectedSpeakerDescriptor() const {
    const auto& id = services_.settings().selectedDiarizationModelID.get();
    if (!id) {
        return std::nullopt;
    }
    for (const auto& descriptor : services_.diarizationDescriptors()) {
        if (descriptor.id == *id) {
            return descriptor;
        }
    }
    return std::nullopt;
}

std::optional<std::string> OnboardingModel::downloadFootnote() const {
    const auto chosen = recommendation();
    if (!chosen) {
        return std::nullopt;
    }
    std::optional<SpeakerDownload> speaker;
    if (const auto descriptor = selectedSpeakerDescriptor()) {
        speaker = SpeakerDownload{descriptor->displayName, descriptor->approximateDownloadBytes};
    }
    return downloadFootnote(chosen->descriptor.approximateDownloadBytes, speaker);
}

std::optional<std::string> OnboardingModel::diskWarning() const {
    const auto chosen = recommendation();
    if (!chosen) {
        return std::nullopt;
    }
    std::int64_t bytes = chosen->descriptor.approximateDownloadBytes;
    if (const auto speaker = selectedSpeakerDescriptor()) {
        bytes += speaker->approximateDownloadBytes;
    }
    return diskShortfallMessage(bytes, services_.availableDiskBytes());
}

std::string OnboardingModel::downloadFootnote(std::int64_t bytes,
                                              const std::optional<SpeakerDownload>& speaker) {
    const std::string size = StorageWork::formattedFileSize(bytes);
    if (speaker) {
        return "Vell One downloads " + size + " for transcription and " +
               StorageWork::formattedFileSize(speaker->bytes) + " for " + speaker->displayName +
               " speaker labels. After that, no internet needed.";
    }
    return "Vell One downloads this once (" + size + "). After that, no internet needed.";
}

std::optional<std::string>
OnboardingModel::diskShortfallMessage(std::int64_t downloadBytes,
                                      std::optional<std::int64_t> available) {
    if (!available) {
        return std::nullopt;
    }
    // Saturating: a size near the top of the range needs more than can ever be free.
    const std::int64_t needed = downloadBytes > INT64_MAX / 2 ? INT64_MAX : downloadBytes * 2;
    if (*available >= needed) {
        return std::nullopt;
    }
    return "Not enough disk space. This needs about " + StorageWork::formattedFileSize(needed) +
           " free, and " + StorageWork::formattedFileSize(*available) + " is available.";
}

bool OnboardingModel::microphoneGranted() const {
    return services_.permissions().microphone == MicrophonePermissionState::authorized;
}

bool OnboardingModel::microphoneRequestEnabled() const {
    return services_.permissions().microphone != MicrophonePermissionState::restricted;
}

std::string OnboardingModel::microphoneActionTitle() const {
    switch (services_.permissions().microphone) {
    case MicrophonePermissionState::denied:
        return "Open Settings";
    case MicrophonePermissionState::restricted:
        return "Unavailable";
    case MicrophonePermissionState::notDetermined:
    case MicrophonePermissionState::authorized:
        break;
    }
    return "Allow";
}

bool OnboardingModel::accessibilityGranted() const {
    return services_.permissions().accessibility;
}

std::string OnboardingModel::systemEventsActionTitle() const {
    if (services_.isRequestingSystemEventsPermission()) {
        return "Waiting for approval\u2026";
    }
    switch (services_.systemEventsPermission()) {
    case SystemEventsPermissionState::denied:
        return "Open Settings";
    case SystemEventsPermissionState::unavailable:
        return "Try Again";
    case SystemEventsPermissionState::notDetermined:
    case SystemEventsPermissionState::granted:
        break;
    }
    return "Allow";
}

std::optional<std::string> OnboardingModel::systemEventsGuidance() const {
    switch (services_.systemEventsPermission()) {
    case SystemEventsPermissionState::notDetermined:
        return "Allow control of System Events when macOS asks. This lets Vell send your requests "
               "to other apps.";
    case SystemEventsPermissionState::granted:
        return std::nullopt;
    case SystemEventsPermissionState::denied:
        return "In Automation settings, turn on System Events under this Vell app.";
    case SystemEventsPermissionState::unavailable:
        return "Vell couldn\u2019t check Automation access. Try again.";
    }
    return std::nullopt;
}

std::optional<PreparationSummary> OnboardingModel::ambient() const {
    return services_.ambient();
}

bool OnboardingModel::selectedModelIsInstalled() const {
    return services_.isInstalled(selectedModelID.get());
}

// ---- Steps ----------------------------------------------------------------------------------

void OnboardingModel::getStarted() {
    choiceIsCommitted_ = true;
    applyCrashDiagnosticsChoice(shareCrashDiagnosticsChoice.get());
    step = Step::language;
}

void OnboardingModel::confirmLanguageAndModel() {
    if (step.get() != Step::language) {
        return;
    }
    AppSettings& settings = services_.settings();
    const std::string model = selectedModelID.get();
    const std::string name = language.get();
    settings.transcriptionLanguage = name;
    settings.selectedASRModelID = model;
    services_.setPrimaryModel(model);
    services_.prepareModel(model);
    services_.prepareSupportingModels();
    services_.recordEvent("onboarding_model_chosen", "model=" + model + " language=" + name);
    step = Step::theme;
}

void OnboardingModel::confirmTheme() {
    if (step.get() != Step::theme) {
        return;
    }
    services_.recordEvent("onboarding_theme_chosen",
                          "theme=" + std::string(rawValue(services_.settings().theme.get())));
    step = Step::permissions;
    startPermissionPolling();
}

void OnboardingModel::back() {
    switch (step.get()) {
    case Step::welcome:
        return;
    case Step::language:
        step = Step::welcome;
        return;
    case Step::theme:
        step = Step::language;
        return;
    case Step::permissions:
        stopPermissionPolling();
        step = Step::theme;
        return;
    }
}

void OnboardingModel::stepChanged() {
    if (services_.settings().hasCompletedOnboarding.get()) {
        return;
    }
    static constexpr SetupMilestone milestones[] = {
        SetupMilestone::setupWelcome, SetupMilestone::setupLanguage, SetupMilestone::setupTheme,
        SetupMilestone::setupPermissions};
    services_.recordUsageMilestone(milestones[static_cast<int>(step.get())]);
    recordModelReadiness();
}

void OnboardingModel::recordModelReadiness() {
    if (!services_.settings().hasCompletedOnboarding.get() && step.get() == Step::permissions &&
        selectedModelIsInstalled()) {
        services_.recordUsageMilestone(SetupMilestone::modelReady);
    }
}

// ---- Diagnostics choice ---------------------------------------------------------------------

void OnboardingModel::choiceChanged() {
    if (choiceIsCommitted_ && !isSynchronizingChoice_) {
        applyCrashDiagnosticsChoice(shareCrashDiagnosticsChoice.get());
    }
}

void OnboardingModel::applyCrashDiagnosticsChoice(bool share) {
    AppSettings& settings = services_.settings();
    if (share && settings.diagnosticsConsent() == DiagnosticsConsent::crashOnly) {
        settings.recordCrashDiagnosticsChoice(true);
    } else {
        settings.recordDiagnosticsChoice(share);
    }
    if (settings.shareCrashDiagnostics() != share) {
        synchronizeCrashDiagnosticsChoice(settings.shareCrashDiagnostics());
    }
}

void OnboardingModel::synchronizeCrashDiagnosticsChoice(bool value) {
    if (shareCrashDiagnosticsChoice.get() == value) {
        return;
    }
    isSynchronizingChoice_ = true;
    shareCrashDiagnosticsChoice = value;
    isSynchronizingChoice_ = false;
}

// ---- Permissions ----------------------------------------------------------------------------

void OnboardingModel::requestMicrophone() {
    services_.requestMicrophonePermission();
}

void OnboardingModel::requestAccessibility() {
    if (step.get() != Step::permissions) {
        return;
    }
    services_.refreshPermissions();
    if (services_.permissions().accessibility) {
        return;
    }
    awaitingAccessibilityGrant_ = true;
    services_.requestAccessibilityPermission();
}

void OnboardingModel::requestSystemEvents() {
    if (step.get() != Step::permissions || services_.isRequestingSystemEventsPermission()) {
        return;
    }
    awaitingSystemEventsGrant = true;
    services_.requestSystemEventsPermission();
}

void OnboardingModel::startPermissionPolling() {
    stopPermissionPolling();
    services_.refreshSystemEventsPermission();
    pollTask_ = spawn(main_, [weak = weak_from_this(), clock = clock_]() -> Task<void> {
        for (;;) {
            try {
                co_await clock->sleep(permissionPollInterval);
            } catch (const CancellationError&) {
                co_return;
            }
            const auto self = weak.lock();
            if (!self) {
                co_return;
            }
            self->hop(&OnboardingModel::pollTick);
        }
    });
}

void OnboardingModel::pollTick() {
    if (!pollTask_) {
        return; // stopped after this tick was queued
    }
    services_.refreshPermissions();
    services_.refreshSystemEventsPermission();
}

void OnboardingModel::stopPermissionPolling() {
    awaitingAccessibilityGrant_ = false;
    awaitingSystemEventsGrant = false;
    if (pollTask_) {
        pollTask_->cancel();
        pollTask_.reset();
    }
}

void OnboardingModel::returnAfterAccessibilityGrant() {
    if (!awaitingAccessibilityGrant_ || step.get() != Step::permissions ||
        !services_.permissions().accessibility) {
        return;
    }
    awaitingAccessibilityGrant_ = false;
    if (returnToSetup) {
        returnToSetup();
    }
}

void OnboardingModel::returnAfterSystemEventsGrant() {
    if (!awaitingSystemEventsGrant || step.get() != Step::permissions ||
        services_.systemEventsPermission() != SystemEventsPermissionState::granted) {
        return;
    }
    awaitingSystemEventsGrant = false;
    if (returnToSetup) {
        returnToSetup();
    }
}

} // namespace vell
