#pragma once

// The user's choices: every setting is a published property, written to the settings store at
// once on each assignment (also of an equal value), after its subscribers have heard of it.
// Construction reads every key with its default and brings values written by older releases
// into today's form. One instance per process, made first at launch. Main thread only.
//
// A change that cannot be saved stays in effect in memory; it is logged and published on
// `writeFailures` so the application can tell the user.

#include "VellCore/Concurrency/Published.hpp"
#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellCore/Dictation/AppDictationStyleOverride.hpp"
#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/Dictation/DictationStyleRules.hpp"
#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"
#include "VellCore/Housekeeping/AudioCleanupSchedule.hpp"
#include "VellMac/AppModel/PublishedProperty.hpp"
#include "VellMac/Settings/AgentAccessSettings.hpp"
#include "VellMac/Settings/SettingsChoices.hpp"
#include "VellMac/Settings/SettingsStore.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {
namespace platform {
class PlatformLog;
}

namespace SettingsKeys {
inline constexpr std::string_view selectedASR = "selectedASR";
inline constexpr std::string_view transcriptionLanguage = "transcriptionLanguage";
inline constexpr std::string_view selectedDiarization = "selectedDiarization";
inline constexpr std::string_view dictationStyle = "dictationStyle";
inline constexpr std::string_view appDictationStyleOverrides = "appDictationStyleOverrides.v1";
inline constexpr std::string_view pushToTalkShortcut = "pushToTalkShortcut";
inline constexpr std::string_view recordingShortcut = "recordingShortcut";
inline constexpr std::string_view commandShortcut = "commandShortcut";
inline constexpr std::string_view meetingShortcut = "meetingShortcut";
inline constexpr std::string_view vocabularyPolicy = "vocabularyPolicy";
inline constexpr std::string_view dictionaryStrength = "dictionaryStrength";
inline constexpr std::string_view autoInsert = "autoInsert";
inline constexpr std::string_view screenContextVocabulary = "screenContextVocabulary";
inline constexpr std::string_view showHUD = "showHUD";
inline constexpr std::string_view showMenuBarIcon = "showMenuBarIcon";
inline constexpr std::string_view selectedMicrophoneUID = "selectedMicrophoneUID";
inline constexpr std::string_view appearance = "appearance";
inline constexpr std::string_view theme = "theme";
inline constexpr std::string_view saveDictationAudio = "saveDictationAudio";
inline constexpr std::string_view saveMeetingAudio = "saveMeetingAudio";
inline constexpr std::string_view automaticStorageCleanup = "automaticStorageCleanup";
inline constexpr std::string_view dictationAudioRetention = "dictationAudioRetention";
inline constexpr std::string_view meetingAudioCleanupSchedule = "meetingAudioCleanupSchedule";
inline constexpr std::string_view suggestsNotesForCalls = "suggestsNotesForCalls";
inline constexpr std::string_view remindsBeforeCalendarMeetings = "remindsBeforeCalendarMeetings";
inline constexpr std::string_view stopsWhenCallEnds = "stopsWhenCallEnds";
inline constexpr std::string_view summarizeWith = "summarizeWith";
inline constexpr std::string_view completedOnboarding = "completedOnboarding";
inline constexpr std::string_view seededWelcomeNote = "seededWelcomeNote";
inline constexpr std::string_view lastStorageCleanupAt = "lastStorageCleanupAt";
inline constexpr std::string_view shareCrashDiagnostics = "shareCrashDiagnostics";
inline constexpr std::string_view diagnosticsConsentVersion = "diagnosticsConsentVersion";
inline constexpr std::string_view retiredSelectedLanguage = "selectedLanguage";
inline constexpr std::string_view retiredCommandModel = "commandModel";
inline constexpr std::string_view legacyHotkey = "hotkey";
inline constexpr std::string_view legacyPushToTalkEnabled = "pushToTalkEnabled";
inline constexpr std::string_view legacyMeetingHotkey = "meetingHotkey";
inline constexpr std::string_view legacyNativeVocabulary = "nativeVocabulary";
inline constexpr std::string_view migratedMeetingShortcutToOptionM =
    "migratedMeetingShortcutToOptionM";
inline constexpr std::string_view migratedMeetingShortcutToFunctionM =
    "migratedMeetingShortcutToFunctionM";
inline constexpr std::string_view notetakerSuggestionDismissed = "notetaker.aiSuggestionDismissed";
inline constexpr std::string_view agentBannerNotetakerDismissed =
    "aiAppsBanner.notetaker.dismissed";
} // namespace SettingsKeys

// The prefix older releases put before stored model identifiers (the speech package's name).
inline constexpr std::string_view legacySpeechPackagePrefix = "speechengine";

class AppSettings {
public:
    // `store` must outlive the settings; `log` may be null.
    explicit AppSettings(SettingsStore& store, std::shared_ptr<platform::PlatformLog> log = nullptr,
                         AgentAccessSettings::Services agentAccessServices = {});
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // Fires before any published setting changes.
    ChangeAnnouncement objectWillChange;

    PublishedProperty<std::string> selectedASRModelID;
    PublishedProperty<std::string> transcriptionLanguage;
    PublishedProperty<std::optional<std::string>> selectedDiarizationModelID;
    PublishedProperty<DictationStyle> dictationStyle;
    PublishedProperty<std::vector<AppDictationStyleOverride>> appDictationStyleOverrides;
    PublishedProperty<DictationShortcutBinding> pushToTalkShortcut;
    PublishedProperty<DictationShortcutBinding> recordingShortcut;
    // True while the shortcut recorder captures keys; never stored.
    PublishedProperty<bool> shortcutCaptureIsActive;
    PublishedProperty<DictationShortcutBinding> commandShortcut;
    PublishedProperty<DictationShortcutBinding> meetingShortcut;
    PublishedProperty<VocabularyPolicy> vocabularyPolicy;
    PublishedProperty<DictionaryStrength> dictionaryStrength;
    PublishedProperty<bool> autoInsertEnabled;
    PublishedProperty<bool> screenContextVocabularyEnabled;
    PublishedProperty<bool> showHUD;
    PublishedProperty<bool> showMenuBarIcon;
    PublishedProperty<std::optional<std::string>> selectedMicrophoneUID;
    PublishedProperty<AppAppearance> appearance;
    PublishedProperty<AppTheme> theme;
    PublishedProperty<bool> saveDictationAudio;
    PublishedProperty<bool> saveMeetingAudio;
    PublishedProperty<bool> automaticStorageCleanupEnabled;
    PublishedProperty<AudioCleanupSchedule> dictationAudioCleanupSchedule;
    PublishedProperty<AudioCleanupSchedule> meetingAudioCleanupSchedule;
    PublishedProperty<bool> suggestsNotesForCalls;
    PublishedProperty<bool> remindsBeforeCalendarMeetings;
    PublishedProperty<bool> stopsWhenCallEnds;
    PublishedProperty<std::optional<SummarizeDestination>> summarizeWith;
    PublishedProperty<bool> hasCompletedOnboarding;

    // Agent access: not kept in the settings file (the gate's files hold it).
    AgentAccessSettings& agentAccess() { return *agentAccess_; }

    // The description of each change that could not be saved, in order.
    Published<std::string> writeFailures;

    // Fixed bindings.
    static const DictationShortcutBinding& defaultCommandShortcut();
    static const DictationShortcutBinding& defaultMeetingShortcut();

    // Read and written straight through to the store.
    bool hasSeededWelcomeNote() const;
    void setHasSeededWelcomeNote(bool seeded);

    // True when no clean-up date is stored or `date` lies at least `interval` seconds after it.
    bool storageCleanupIsStale(Date date, double interval) const;
    // Reports whether the date was saved.
    bool markStorageCleanupCompleted(Date date);

    // Per-application writing styles.
    void setAppDictationStyleOverride(const AppDictationStyleOverride& override);
    void removeAppDictationStyleOverride(std::string_view bundleIdentifier);
    DictationStyleRules dictationStyleRules() const;

    // Shortcut facts.
    bool usesFunctionActivation() const;
    struct PrimaryShortcut {
        DictationShortcutBinding binding;
        KeycapGesture gesture;
        friend bool operator==(const PrimaryShortcut&, const PrimaryShortcut&) = default;
    };
    std::optional<PrimaryShortcut> primaryDictationShortcut() const;
    // `functionKeyName`: how the Fn/Globe binding is named on this keyboard (the key standing in
    // for Fn where the keyboard's own never reaches the desktop).
    std::string dictationActivationSummary(std::string_view functionKeyName = "Fn/Globe") const;
    std::string meetingActivationSummary(std::string_view functionKeyName = "Fn/Globe") const;
    static std::string shortcutDisplayName(const DictationShortcutBinding& binding,
                                           std::string_view functionName);

    // Diagnostics consent.
    bool shareCrashDiagnostics() const { return shareCrashDiagnosticsValue_; }
    void setShareCrashDiagnostics(bool share);
    DiagnosticsConsent diagnosticsConsent() const;
    Subscription subscribeCrashDiagnosticsConsent(std::function<void(const bool&)> callback);
    Subscription
    subscribeDiagnosticsConsent(std::function<void(const DiagnosticsConsent&)> callback);
    static std::string diagnosticsSharingLabel() { return "Share diagnostics"; }
    std::string diagnosticsSharingDescription() const;
    void recordDiagnosticsChoice(bool share);
    void recordCrashDiagnosticsChoice(bool share);
    bool hasRecordedCrashDiagnosticsChoice() const;

    // Table 5: a retired recognition model identifier's replacement; any other unchanged.
    static std::string currentASRModelID(std::string_view identifier);

private:
    void construct();
    void observeWrites();
    // Writes one key; a failure is logged and published, never thrown.
    void write(std::string_view key, SettingsValue value);
    void removeKey(std::string_view key);
    void saveShortcut(std::string_view key, const DictationShortcutBinding& binding);
    void saveAppDictationStyleOverrides();
    void reportWriteFailure(std::string_view key, const std::exception& error);

    std::shared_ptr<AgentAccessSettings> agentAccess_;
    SettingsStore& defaults_;
    std::shared_ptr<platform::PlatformLog> log_;
    bool shareCrashDiagnosticsValue_ = false;
    Published<bool> crashDiagnosticsConsentSubject_;
    Published<DiagnosticsConsent> diagnosticsConsentSubject_;
};

} // namespace vell
