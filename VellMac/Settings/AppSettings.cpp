#include "VellMac/Settings/AppSettings.hpp"

#include "VellCore/Dictation/ApplicationBundleIdentifier.hpp"
#include "VellCore/Dictation/HotkeyChoice.hpp"
#include "VellCore/Dictation/MeetingHotkeyChoice.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellPlatform/Logging/PlatformLog.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace vell {
namespace {

namespace Keys = SettingsKeys;

constexpr std::uint32_t spaceKeyCode = 49;
constexpr std::uint32_t mKeyCode = 46;
constexpr std::string_view englishLanguage = "English";

DictationShortcutBinding keyboardBinding(std::uint32_t keyCode, ActivationModifiers modifiers,
                                         std::string label) {
    return DictationShortcutBinding::keyboard(
        KeyboardShortcutBinding{keyCode, modifiers, std::move(label)});
}

const DictationShortcutBinding& optionMMeetingShortcut() {
    static const auto binding = keyboardBinding(mKeyCode, ActivationModifiers::option, "M");
    return binding;
}

const DictationShortcutBinding& previousDefaultMeetingShortcut() {
    static const auto binding = keyboardBinding(
        mKeyCode, ActivationModifiers{ActivationModifiers::command, ActivationModifiers::shift},
        "M");
    return binding;
}

template <RawValueEnum E>
std::optional<E> storedRawValue(const SettingsStore& store, std::string_view key) {
    if (const auto text = settingsText(store, key)) {
        return fromRawValue<E>(*text);
    }
    return std::nullopt;
}

std::optional<AudioCleanupSchedule> storedSchedule(const SettingsStore& store,
                                                   std::string_view key) {
    if (const auto text = settingsText(store, key)) {
        return fromRawValue<AudioCleanupSchedule>(*text);
    }
    return std::nullopt;
}

std::optional<DictationShortcutBinding> loadShortcut(const SettingsStore& store,
                                                     std::string_view key) {
    const auto data = settingsData(store, key);
    if (!data) {
        return std::nullopt;
    }
    try {
        return decodeJSON<DictationShortcutBinding>(
            std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The record the overrides list is stored as: all three fields text.
struct PersistedOverride {
    std::string bundleIdentifier;
    std::string fallbackDisplayName;
    std::string style;
};

void encode(JSONEncoder& encoder, const PersistedOverride& value) {
    encoder.field("bundleIdentifier", value.bundleIdentifier);
    encoder.field("fallbackDisplayName", value.fallbackDisplayName);
    encoder.field("style", value.style);
}

void decode(const JSONDecoder& decoder, PersistedOverride& value) {
    decoder.field("bundleIdentifier", value.bundleIdentifier);
    decoder.field("fallbackDisplayName", value.fallbackDisplayName);
    decoder.field("style", value.style);
}

std::string displayNameOrIdentifier(std::string_view name, const std::string& identifier) {
    const auto trimmed = text::trimmingWhitespacesAndNewlines(name);
    return trimmed.empty() ? identifier : std::string(trimmed);
}

std::vector<AppDictationStyleOverride>
sortedOverrides(std::vector<AppDictationStyleOverride> list) {
    const auto locale = text::Locale::current();
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        const auto names = text::localizedCaseInsensitiveCompare(a.fallbackDisplayName,
                                                                 b.fallbackDisplayName, locale);
        if (names != 0) {
            return names < 0;
        }
        return text::localizedStandardCompare(text::lowercased(a.bundleIdentifier),
                                              text::lowercased(b.bundleIdentifier), locale) < 0;
    });
    return list;
}

std::vector<AppDictationStyleOverride> loadOverrides(const SettingsStore& store) {
    const auto data = settingsData(store, Keys::appDictationStyleOverrides);
    if (!data) {
        return {};
    }
    std::vector<PersistedOverride> records;
    try {
        records = decodeJSON<std::vector<PersistedOverride>>(
            std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    } catch (const std::exception&) {
        return {};
    }
    std::vector<AppDictationStyleOverride> entries;
    for (const auto& record : records) {
        const auto identifier = ApplicationBundleIdentifier::normalized(record.bundleIdentifier);
        if (!identifier || ApplicationBundleIdentifier::isVell(*identifier)) {
            continue;
        }
        const auto style = fromRawValue<DictationStyle>(record.style);
        if (!style) {
            continue;
        }
        AppDictationStyleOverride entry{
            *identifier, displayNameOrIdentifier(record.fallbackDisplayName, *identifier), *style};
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const auto& existing) {
            return existing.bundleIdentifier == *identifier;
        });
        if (same != entries.end()) {
            *same = std::move(entry);
        } else {
            entries.push_back(std::move(entry));
        }
    }
    return sortedOverrides(std::move(entries));
}

bool holdsFunction(const DictationShortcutBinding& binding) {
    const auto& shortcut = binding.keyboardShortcut();
    return shortcut && shortcut->modifiers.contains(ActivationModifiers::function);
}

} // namespace

AppSettings::AppSettings(SettingsStore& store, std::shared_ptr<platform::PlatformLog> log,
                         AgentAccessSettings::Services agentAccessServices)
    : selectedASRModelID(objectWillChange, {}), transcriptionLanguage(objectWillChange, {}),
      selectedDiarizationModelID(objectWillChange, {}),
      dictationStyle(objectWillChange, DictationStyle::none),
      appDictationStyleOverrides(objectWillChange, {}), pushToTalkShortcut(objectWillChange, {}),
      recordingShortcut(objectWillChange, {}), shortcutCaptureIsActive(objectWillChange, false),
      commandShortcut(objectWillChange, {}), meetingShortcut(objectWillChange, {}),
      vocabularyPolicy(objectWillChange, VocabularyPolicy::automatic),
      dictionaryStrength(objectWillChange, DictionaryStrength::balanced()),
      autoInsertEnabled(objectWillChange, true),
      screenContextVocabularyEnabled(objectWillChange, true), showHUD(objectWillChange, true),
      showMenuBarIcon(objectWillChange, true), selectedMicrophoneUID(objectWillChange, {}),
      appearance(objectWillChange, AppAppearance::system), theme(objectWillChange, AppTheme::orb),
      saveDictationAudio(objectWillChange, true), saveMeetingAudio(objectWillChange, true),
      automaticStorageCleanupEnabled(objectWillChange, true),
      dictationAudioCleanupSchedule(objectWillChange, AudioCleanupSchedule::sevenDays),
      meetingAudioCleanupSchedule(objectWillChange, AudioCleanupSchedule::sevenDays),
      suggestsNotesForCalls(objectWillChange, true),
      remindsBeforeCalendarMeetings(objectWillChange, true),
      stopsWhenCallEnds(objectWillChange, true), summarizeWith(objectWillChange, {}),
      hasCompletedOnboarding(objectWillChange, false),
      agentAccess_(AgentAccessSettings::make(objectWillChange, std::move(agentAccessServices))),
      defaults_(store), log_(std::move(log)) {
    construct();
    observeWrites();
}

const DictationShortcutBinding& AppSettings::defaultCommandShortcut() {
    static const auto binding =
        keyboardBinding(spaceKeyCode, ActivationModifiers::function, "Space");
    return binding;
}

const DictationShortcutBinding& AppSettings::defaultMeetingShortcut() {
    static const auto binding = keyboardBinding(mKeyCode, ActivationModifiers::function, "M");
    return binding;
}

std::string AppSettings::currentASRModelID(std::string_view identifier) {
    static const std::pair<std::string, std::string_view> legacy[] = {
        {std::string(legacySpeechPackagePrefix) + ".parakeet-tdt-0.6b-v2", ASRModelIDs::parakeetV2},
        {std::string(legacySpeechPackagePrefix) + ".parakeet-tdt-0.6b-v3", ASRModelIDs::parakeetV3},
        {std::string(legacySpeechPackagePrefix) + ".parakeet-tdt-ctc-110m",
         ASRModelIDs::parakeetTDTCTC110M},
    };
    for (const auto& [stored, replacement] : legacy) {
        if (stored == identifier) {
            return std::string(replacement);
        }
    }
    if (const auto next = ASRModelIDs::successor(identifier)) {
        return std::string(*next);
    }
    return std::string(identifier);
}

void AppSettings::construct() {
    // Giving the first values tells nobody; the only writes are the migrations'.
    removeKey(Keys::retiredSelectedLanguage);
    removeKey(Keys::retiredCommandModel);

    shareCrashDiagnosticsValue_ = settingsBool(defaults_, Keys::shareCrashDiagnostics);
    crashDiagnosticsConsentSubject_.set(shareCrashDiagnosticsValue_);
    diagnosticsConsentSubject_.set(diagnosticsConsent());

    // Recognition model and language. On this desktop the default model is the Qwen
    // recogniser: the other default cannot run here.
    const auto storedModel = settingsText(defaults_, Keys::selectedASR);
    const std::string stored =
        storedModel.value_or(std::string(ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit));
    const std::string current = currentASRModelID(stored);
    const auto storedLanguage = settingsText(defaults_, Keys::transcriptionLanguage);
    std::string language = storedLanguage.value_or(std::string(englishLanguage));
    if (current == ASRModelIDs::parakeetV2 && current != stored) {
        language = englishLanguage;
    }
    selectedASRModelID.initialize(current);
    transcriptionLanguage.initialize(language);
    if (current != stored) {
        write(Keys::selectedASR, current);
    }
    if (language != storedLanguage.value_or(std::string(englishLanguage))) {
        write(Keys::transcriptionLanguage, language);
    }

    // Diarization model.
    if (const auto diarization = settingsText(defaults_, Keys::selectedDiarization)) {
        if (*diarization == "off") {
            selectedDiarizationModelID.initialize(std::nullopt);
        } else if (*diarization ==
                   std::string(legacySpeechPackagePrefix) + ".ls-eend-dihard3-100ms") {
            selectedDiarizationModelID.initialize(std::string(DiarizationModelIDs::lsEENDDihard3));
        } else {
            selectedDiarizationModelID.initialize(*diarization);
        }
    } else if (settingsBool(defaults_, Keys::completedOnboarding)) {
        selectedDiarizationModelID.initialize(std::nullopt);
        write(Keys::selectedDiarization, std::string("off"));
    } else {
        selectedDiarizationModelID.initialize(std::string(DiarizationModelIDs::nemotron3Fast32));
        write(Keys::selectedDiarization, std::string(DiarizationModelIDs::nemotron3Fast32));
    }

    dictationStyle.initialize(storedRawValue<DictationStyle>(defaults_, Keys::dictationStyle)
                                  .value_or(DictationStyle::none));
    appDictationStyleOverrides.initialize(loadOverrides(defaults_));

    const HotkeyChoice legacyHotkey = storedRawValue<HotkeyChoice>(defaults_, Keys::legacyHotkey)
                                          .value_or(HotkeyChoice::function);

    if (auto binding = loadShortcut(defaults_, Keys::pushToTalkShortcut)) {
        pushToTalkShortcut.initialize(std::move(*binding));
    } else {
        const auto enabled = settingsStoredBool(defaults_, Keys::legacyPushToTalkEnabled);
        pushToTalkShortcut.initialize(enabled == false ? DictationShortcutBinding::disabled()
                                                       : DictationShortcutBinding::function());
    }
    commandShortcut.initialize(
        loadShortcut(defaults_, Keys::commandShortcut).value_or(defaultCommandShortcut()));
    if (auto binding = loadShortcut(defaults_, Keys::recordingShortcut)) {
        recordingShortcut.initialize(std::move(*binding));
    } else {
        switch (legacyHotkey) {
        case HotkeyChoice::function:
            recordingShortcut.initialize(DictationShortcutBinding::function());
            break;
        case HotkeyChoice::commandShiftSpace:
            recordingShortcut.initialize(keyboardBinding(
                spaceKeyCode,
                ActivationModifiers{ActivationModifiers::command, ActivationModifiers::shift},
                "Space"));
            break;
        case HotkeyChoice::optionSpace:
            recordingShortcut.initialize(
                keyboardBinding(spaceKeyCode, ActivationModifiers::option, "Space"));
            break;
        case HotkeyChoice::disabled:
            recordingShortcut.initialize(DictationShortcutBinding::disabled());
            break;
        }
    }

    // The meeting shortcut and its two one-time migrations.
    const auto legacyMeeting =
        storedRawValue<MeetingHotkeyChoice>(defaults_, Keys::legacyMeetingHotkey);
    DictationShortcutBinding meeting;
    if (auto binding = loadShortcut(defaults_, Keys::meetingShortcut)) {
        meeting = std::move(*binding);
    } else if (legacyMeeting == MeetingHotkeyChoice::controlOptionM) {
        meeting = keyboardBinding(
            mKeyCode,
            ActivationModifiers{ActivationModifiers::control, ActivationModifiers::option}, "M");
    } else {
        meeting = defaultMeetingShortcut();
    }
    bool replace = false;
    if (!settingsBool(defaults_, Keys::migratedMeetingShortcutToFunctionM)) {
        if (meeting == optionMMeetingShortcut()) {
            replace = true;
        } else if (!settingsBool(defaults_, Keys::migratedMeetingShortcutToOptionM) &&
                   meeting == previousDefaultMeetingShortcut()) {
            replace = true;
        }
    }
    if (replace) {
        meeting = defaultMeetingShortcut();
    }
    meetingShortcut.initialize(meeting);
    if (replace) {
        saveShortcut(Keys::meetingShortcut, defaultMeetingShortcut());
    }
    write(Keys::migratedMeetingShortcutToOptionM, true);
    write(Keys::migratedMeetingShortcutToFunctionM, true);

    if (const auto policy = storedRawValue<VocabularyPolicy>(defaults_, Keys::vocabularyPolicy)) {
        vocabularyPolicy.initialize(*policy);
    } else {
        const auto native = settingsStoredBool(defaults_, Keys::legacyNativeVocabulary);
        vocabularyPolicy.initialize(native == false ? VocabularyPolicy::disabled
                                                    : VocabularyPolicy::automatic);
    }
    dictionaryStrength.initialize(DictionaryStrength(
        settingsStoredInteger(defaults_, Keys::dictionaryStrength).value_or(50)));

    const auto flag = [this](std::string_view key) {
        return settingsStoredBool(defaults_, key).value_or(true);
    };
    autoInsertEnabled.initialize(flag(Keys::autoInsert));
    screenContextVocabularyEnabled.initialize(flag(Keys::screenContextVocabulary));
    showHUD.initialize(flag(Keys::showHUD));
    showMenuBarIcon.initialize(flag(Keys::showMenuBarIcon));
    selectedMicrophoneUID.initialize(settingsText(defaults_, Keys::selectedMicrophoneUID));
    appearance.initialize(
        storedRawValue<AppAppearance>(defaults_, Keys::appearance).value_or(AppAppearance::system));
    theme.initialize(settingsText(defaults_, Keys::theme) == rawValue(AppTheme::classic)
                         ? AppTheme::classic
                         : AppTheme::orb);
    saveDictationAudio.initialize(flag(Keys::saveDictationAudio));
    saveMeetingAudio.initialize(flag(Keys::saveMeetingAudio));
    automaticStorageCleanupEnabled.initialize(flag(Keys::automaticStorageCleanup));
    dictationAudioCleanupSchedule.initialize(
        storedSchedule(defaults_, Keys::dictationAudioRetention)
            .value_or(AudioCleanupSchedule::sevenDays));
    meetingAudioCleanupSchedule.initialize(
        storedSchedule(defaults_, Keys::meetingAudioCleanupSchedule)
            .value_or(AudioCleanupSchedule::sevenDays));
    suggestsNotesForCalls.initialize(flag(Keys::suggestsNotesForCalls));
    remindsBeforeCalendarMeetings.initialize(flag(Keys::remindsBeforeCalendarMeetings));
    stopsWhenCallEnds.initialize(flag(Keys::stopsWhenCallEnds));
    summarizeWith.initialize(storedRawValue<SummarizeDestination>(defaults_, Keys::summarizeWith));
    hasCompletedOnboarding.initialize(settingsBool(defaults_, Keys::completedOnboarding));

    // The agent-application banner's dismissal moved to a key of its own.
    if (defaults_.object(Keys::notetakerSuggestionDismissed)) {
        if (settingsBool(defaults_, Keys::notetakerSuggestionDismissed)) {
            write(Keys::agentBannerNotetakerDismissed, true);
        }
        removeKey(Keys::notetakerSuggestionDismissed);
    }
}

void AppSettings::observeWrites() {
    selectedASRModelID.setDidSet(
        [this](const std::string&) { write(Keys::selectedASR, selectedASRModelID.get()); });
    transcriptionLanguage.setDidSet([this](const std::string&) {
        write(Keys::transcriptionLanguage, transcriptionLanguage.get());
    });
    selectedDiarizationModelID.setDidSet([this](const auto&) {
        write(Keys::selectedDiarization, selectedDiarizationModelID.get().value_or("off"));
    });
    selectedMicrophoneUID.setDidSet([this](const auto&) {
        if (const auto& uid = selectedMicrophoneUID.get()) {
            write(Keys::selectedMicrophoneUID, *uid);
        } else {
            removeKey(Keys::selectedMicrophoneUID);
        }
    });
    summarizeWith.setDidSet([this](const auto&) {
        if (const auto& destination = summarizeWith.get()) {
            write(Keys::summarizeWith, std::string(rawValue(*destination)));
        } else {
            removeKey(Keys::summarizeWith);
        }
    });
    dictationStyle.setDidSet([this](const auto&) {
        write(Keys::dictationStyle, std::string(rawValue(dictationStyle.get())));
    });
    vocabularyPolicy.setDidSet([this](const auto&) {
        write(Keys::vocabularyPolicy, std::string(rawValue(vocabularyPolicy.get())));
    });
    appearance.setDidSet(
        [this](const auto&) { write(Keys::appearance, std::string(rawValue(appearance.get()))); });
    theme.setDidSet(
        [this](const auto&) { write(Keys::theme, std::string(rawValue(theme.get()))); });
    dictationAudioCleanupSchedule.setDidSet([this](const auto&) {
        write(Keys::dictationAudioRetention,
              std::string(rawValue(dictationAudioCleanupSchedule.get())));
    });
    meetingAudioCleanupSchedule.setDidSet([this](const auto&) {
        write(Keys::meetingAudioCleanupSchedule,
              std::string(rawValue(meetingAudioCleanupSchedule.get())));
    });
    dictionaryStrength.setDidSet(
        [this](const auto&) { write(Keys::dictionaryStrength, dictionaryStrength.get().value()); });
    const std::pair<PublishedProperty<bool>*, std::string_view> flags[] = {
        {&autoInsertEnabled, Keys::autoInsert},
        {&screenContextVocabularyEnabled, Keys::screenContextVocabulary},
        {&showHUD, Keys::showHUD},
        {&showMenuBarIcon, Keys::showMenuBarIcon},
        {&saveDictationAudio, Keys::saveDictationAudio},
        {&saveMeetingAudio, Keys::saveMeetingAudio},
        {&automaticStorageCleanupEnabled, Keys::automaticStorageCleanup},
        {&suggestsNotesForCalls, Keys::suggestsNotesForCalls},
        {&remindsBeforeCalendarMeetings, Keys::remindsBeforeCalendarMeetings},
        {&stopsWhenCallEnds, Keys::stopsWhenCallEnds},
        {&hasCompletedOnboarding, Keys::completedOnboarding},
    };
    for (const auto& [property, key] : flags) {
        property->setDidSet([this, property, key](const bool&) { write(key, property->get()); });
    }
    const std::pair<PublishedProperty<DictationShortcutBinding>*, std::string_view> shortcuts[] = {
        {&pushToTalkShortcut, Keys::pushToTalkShortcut},
        {&recordingShortcut, Keys::recordingShortcut},
        {&commandShortcut, Keys::commandShortcut},
        {&meetingShortcut, Keys::meetingShortcut},
    };
    for (const auto& [property, key] : shortcuts) {
        property->setDidSet(
            [this, property, key](const auto&) { saveShortcut(key, property->get()); });
    }
    appDictationStyleOverrides.setDidSet([this](const auto&) { saveAppDictationStyleOverrides(); });
}

void AppSettings::reportWriteFailure(std::string_view key, const std::exception& error) {
    const std::string message =
        fmt::format("The setting \u201c{}\u201d could not be saved: {}", key, error.what());
    if (log_) {
        log_->log(platform::PlatformLogLevel::error, "settings: " + message);
    }
    writeFailures.set(message);
}

void AppSettings::write(std::string_view key, SettingsValue value) {
    try {
        defaults_.set(key, std::move(value));
    } catch (const std::exception& error) {
        reportWriteFailure(key, error);
    }
}

void AppSettings::removeKey(std::string_view key) {
    try {
        defaults_.remove(key);
    } catch (const std::exception& error) {
        reportWriteFailure(key, error);
    }
}

void AppSettings::saveShortcut(std::string_view key, const DictationShortcutBinding& binding) {
    std::string json;
    try {
        json = encodeJSON(binding);
    } catch (const std::exception&) {
        return; // nothing is written; the published value stays
    }
    write(key, bytesOf(json));
}

void AppSettings::saveAppDictationStyleOverrides() {
    std::vector<PersistedOverride> records;
    for (const auto& entry : appDictationStyleOverrides.get()) {
        records.push_back({entry.bundleIdentifier, entry.fallbackDisplayName,
                           std::string(rawValue(entry.style))});
    }
    std::string json;
    try {
        json = encodeJSON(records);
    } catch (const std::exception&) {
        return;
    }
    write(Keys::appDictationStyleOverrides, bytesOf(json));
}

bool AppSettings::hasSeededWelcomeNote() const {
    return settingsBool(defaults_, Keys::seededWelcomeNote);
}

void AppSettings::setHasSeededWelcomeNote(bool seeded) {
    write(Keys::seededWelcomeNote, seeded);
}

bool AppSettings::storageCleanupIsStale(Date date, double interval) const {
    const auto last = settingsDate(defaults_, Keys::lastStorageCleanupAt);
    if (!last) {
        return true;
    }
    return date.timeIntervalSince(*last) >= interval;
}

bool AppSettings::markStorageCleanupCompleted(Date date) {
    try {
        defaults_.set(Keys::lastStorageCleanupAt, date);
        return true;
    } catch (const std::exception& error) {
        reportWriteFailure(Keys::lastStorageCleanupAt, error);
        return false;
    }
}

void AppSettings::setAppDictationStyleOverride(const AppDictationStyleOverride& override) {
    const auto identifier = ApplicationBundleIdentifier::normalized(override.bundleIdentifier);
    if (!identifier || ApplicationBundleIdentifier::isVell(*identifier)) {
        return;
    }
    AppDictationStyleOverride entry{
        *identifier, displayNameOrIdentifier(override.fallbackDisplayName, *identifier),
        override.style};
    std::map<std::string, AppDictationStyleOverride> indexed;
    for (const auto& existing : appDictationStyleOverrides.get()) {
        indexed.insert_or_assign(text::lowercased(existing.bundleIdentifier), existing);
    }
    indexed.insert_or_assign(*identifier, std::move(entry));
    std::vector<AppDictationStyleOverride> list;
    for (auto& [key, value] : indexed) {
        list.push_back(std::move(value));
    }
    appDictationStyleOverrides = sortedOverrides(std::move(list));
}

void AppSettings::removeAppDictationStyleOverride(std::string_view bundleIdentifier) {
    const auto identifier = ApplicationBundleIdentifier::normalized(bundleIdentifier);
    if (!identifier) {
        return;
    }
    auto list = appDictationStyleOverrides.get();
    std::erase_if(list, [&](const auto& entry) {
        return text::lowercased(entry.bundleIdentifier) == *identifier;
    });
    appDictationStyleOverrides = std::move(list);
}

DictationStyleRules AppSettings::dictationStyleRules() const {
    std::map<std::string, DictationStyle> overrides;
    for (const auto& entry : appDictationStyleOverrides.get()) {
        overrides.emplace(entry.bundleIdentifier, entry.style);
    }
    return DictationStyleRules(dictationStyle.get(), overrides);
}

bool AppSettings::usesFunctionActivation() const {
    return pushToTalkShortcut.get().usesFunctionKey() ||
           recordingShortcut.get().usesFunctionKey() || holdsFunction(commandShortcut.get()) ||
           meetingShortcut.get().usesFunctionKey() || holdsFunction(meetingShortcut.get());
}

std::optional<AppSettings::PrimaryShortcut> AppSettings::primaryDictationShortcut() const {
    using Case = DictationShortcutBinding::Case;
    if (pushToTalkShortcut.get().bindingCase() != Case::disabled) {
        return PrimaryShortcut{pushToTalkShortcut.get(), KeycapGesture::hold};
    }
    const auto& handsFree = recordingShortcut.get();
    if (handsFree.bindingCase() != Case::disabled) {
        return PrimaryShortcut{handsFree, handsFree.usesFunctionKey() ? KeycapGesture::doubleTap
                                                                      : KeycapGesture::press};
    }
    return std::nullopt;
}

std::string AppSettings::shortcutDisplayName(const DictationShortcutBinding& binding,
                                             std::string_view functionName) {
    switch (binding.bindingCase()) {
    case DictationShortcutBinding::Case::function:
        return std::string(functionName);
    case DictationShortcutBinding::Case::disabled:
        return "Off";
    case DictationShortcutBinding::Case::keyboard:
        break;
    }
    return binding.keyboardShortcut()->displayName();
}

std::string AppSettings::dictationActivationSummary(std::string_view functionKeyName) const {
    std::vector<std::string> parts;
    for (auto part :
         {shortcutDisplayName(pushToTalkShortcut.get(), fmt::format("Hold {}", functionKeyName)),
          shortcutDisplayName(recordingShortcut.get(),
                              fmt::format("Double-tap {}", functionKeyName))}) {
        if (part != "Off") {
            parts.push_back(std::move(part));
        }
    }
    if (parts.empty()) {
        return "Off";
    }
    return fmt::format("{}", fmt::join(parts, " \u00b7 "));
}

std::string AppSettings::meetingActivationSummary(std::string_view functionKeyName) const {
    return shortcutDisplayName(meetingShortcut.get(), functionKeyName);
}

DiagnosticsConsent AppSettings::diagnosticsConsent() const {
    if (!shareCrashDiagnosticsValue_) {
        return DiagnosticsConsent::disabled;
    }
    return settingsStoredInteger(defaults_, Keys::diagnosticsConsentVersion).value_or(0) == 2
               ? DiagnosticsConsent::crashesAndErrors
               : DiagnosticsConsent::crashOnly;
}

void AppSettings::setShareCrashDiagnostics(bool share) {
    if (share == shareCrashDiagnosticsValue_) {
        return;
    }
    objectWillChange.fire();
    shareCrashDiagnosticsValue_ = share;
    write(Keys::shareCrashDiagnostics, share);
    crashDiagnosticsConsentSubject_.set(share);
    diagnosticsConsentSubject_.set(diagnosticsConsent());
}

Subscription
AppSettings::subscribeCrashDiagnosticsConsent(std::function<void(const bool&)> callback) {
    return crashDiagnosticsConsentSubject_.subscribe(std::move(callback), true);
}

Subscription
AppSettings::subscribeDiagnosticsConsent(std::function<void(const DiagnosticsConsent&)> callback) {
    return diagnosticsConsentSubject_.subscribe(std::move(callback), true);
}

std::string AppSettings::diagnosticsSharingDescription() const {
    if (diagnosticsConsent() == DiagnosticsConsent::crashOnly) {
        return "Shares crash reports and daily app launches and feature categories for product "
               "and retention measurement. You can also choose to share technical error reports. "
               "Core funnel milestones are recorded separately. Audio, transcripts, notes, "
               "clipboard content, and account details are never included.";
    }
    return "Shares crash and error reports, plus daily app launches and feature categories for "
           "product and retention measurement. Core funnel milestones are recorded separately. "
           "Never includes audio, transcripts, notes, clipboard content, or account details.";
}

void AppSettings::recordDiagnosticsChoice(bool share) {
    objectWillChange.fire();
    write(Keys::diagnosticsConsentVersion, std::int64_t{2});
    if (share == shareCrashDiagnosticsValue_) {
        write(Keys::shareCrashDiagnostics, share);
    } else {
        setShareCrashDiagnostics(share);
    }
    diagnosticsConsentSubject_.set(diagnosticsConsent());
}

void AppSettings::recordCrashDiagnosticsChoice(bool share) {
    if (share != shareCrashDiagnosticsValue_) {
        setShareCrashDiagnostics(share);
    } else {
        write(Keys::shareCrashDiagnostics, share);
    }
}

bool AppSettings::hasRecordedCrashDiagnosticsChoice() const {
    return defaults_.object(Keys::shareCrashDiagnostics).has_value();
}

} // namespace vell
