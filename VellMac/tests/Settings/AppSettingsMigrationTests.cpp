// Construction over settings files written by older releases: every migration and fallback.

#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

using Values = std::map<std::string, SettingsValue, std::less<>>;
using Change = InMemorySettingsStore::Change;

SettingsValue text(const char* value) {
    return std::string(value);
}

SettingsValue shortcutData(const DictationShortcutBinding& binding) {
    const std::string json = encodeJSON(binding);
    return Bytes(json.begin(), json.end());
}

DictationShortcutBinding keys(std::uint32_t code, ActivationModifiers modifiers,
                              const char* label) {
    return DictationShortcutBinding::keyboard(KeyboardShortcutBinding{code, modifiers, label});
}

const ActivationModifiers option = ActivationModifiers::option;
const ActivationModifiers commandShift{ActivationModifiers::command, ActivationModifiers::shift};
const ActivationModifiers controlOption{ActivationModifiers::control, ActivationModifiers::option};

const Change optionMFlag{"migratedMeetingShortcutToOptionM", true};
const Change functionMFlag{"migratedMeetingShortcutToFunctionM", true};
const Change removedLanguage{"selectedLanguage", std::nullopt};
const Change removedCommandModel{"commandModel", std::nullopt};
const std::string legacyPrefix(legacySpeechPackagePrefix);

struct MigrationCase {
    const char* name;
    Values stored;
    std::function<void(const AppSettings&)> expect;
    // The writes beyond the two retired-key removals and the two meeting flags, in order; the
    // diarization default is among them unless the case stores a diarization choice.
    std::vector<Change> writes;
};

class AppSettingsMigration : public ::testing::TestWithParam<MigrationCase> {};

TEST_P(AppSettingsMigration, readsOldFilesIntoTodaysForm) {
    const MigrationCase& param = GetParam();
    InMemorySettingsStore store(param.stored);
    AppSettings settings(store);
    param.expect(settings);

    // The writes of construction: retired keys go first, the meeting flags come after the
    // model, diarization and shortcut migrations, the banner migration last.
    std::vector<Change> changes = store.changes();
    ASSERT_GE(changes.size(), 4u);
    EXPECT_EQ(changes[0], removedLanguage);
    EXPECT_EQ(changes[1], removedCommandModel);
    std::erase(changes, removedLanguage);
    std::erase(changes, removedCommandModel);
    const auto flags = std::find(changes.begin(), changes.end(), optionMFlag);
    ASSERT_NE(flags, changes.end());
    ASSERT_NE(flags + 1, changes.end());
    EXPECT_EQ(*(flags + 1), functionMFlag);
    changes.erase(flags, flags + 2);
    EXPECT_EQ(changes, param.writes);
    EXPECT_FALSE(store.object("selectedLanguage"));
    EXPECT_FALSE(store.object("commandModel"));
}

const Change diarizationDefault{"selectedDiarization", text("vell.nemotron-3-diarization-fast32")};

INSTANTIATE_TEST_SUITE_P(
    Cases, AppSettingsMigration,
    ::testing::Values(
        MigrationCase{
            "firstLaunch",
            {},
            [](const AppSettings& s) {
                EXPECT_EQ(s.selectedASRModelID.get(), "vell.qwen3-asr-0.6b-mlx-8bit");
                EXPECT_EQ(s.transcriptionLanguage.get(), "English");
                EXPECT_EQ(s.selectedDiarizationModelID.get(), "vell.nemotron-3-diarization-fast32");
                EXPECT_EQ(s.dictationStyle.get(), DictationStyle::none);
                EXPECT_TRUE(s.appDictationStyleOverrides.get().empty());
                EXPECT_EQ(s.pushToTalkShortcut.get(), DictationShortcutBinding::function());
                EXPECT_EQ(s.recordingShortcut.get(), DictationShortcutBinding::function());
                EXPECT_EQ(s.commandShortcut.get(), AppSettings::defaultCommandShortcut());
                EXPECT_EQ(s.meetingShortcut.get(), AppSettings::defaultMeetingShortcut());
                EXPECT_EQ(s.vocabularyPolicy.get(), VocabularyPolicy::automatic);
                EXPECT_EQ(s.dictionaryStrength.get().value(), 50);
                EXPECT_TRUE(s.autoInsertEnabled.get() && s.showHUD.get() &&
                            s.showMenuBarIcon.get() && s.screenContextVocabularyEnabled.get());
                EXPECT_EQ(s.selectedMicrophoneUID.get(), std::nullopt);
                EXPECT_EQ(s.appearance.get(), AppAppearance::system);
                EXPECT_EQ(s.theme.get(), AppTheme::orb);
                EXPECT_TRUE(s.saveDictationAudio.get() && s.saveMeetingAudio.get() &&
                            s.automaticStorageCleanupEnabled.get());
                EXPECT_EQ(s.dictationAudioCleanupSchedule.get(), AudioCleanupSchedule::sevenDays);
                EXPECT_EQ(s.meetingAudioCleanupSchedule.get(), AudioCleanupSchedule::sevenDays);
                EXPECT_TRUE(s.suggestsNotesForCalls.get() &&
                            s.remindsBeforeCalendarMeetings.get() && s.stopsWhenCallEnds.get());
                EXPECT_EQ(s.summarizeWith.get(), std::nullopt);
                EXPECT_FALSE(s.hasCompletedOnboarding.get());
                EXPECT_FALSE(s.shortcutCaptureIsActive.get());
                EXPECT_EQ(s.diagnosticsConsent(), DiagnosticsConsent::disabled);
            },
            {diarizationDefault}},
        MigrationCase{"retiredStreamingModelResetsLanguage",
                      {{"selectedASR", text("vell.parakeet-eou-120m-320ms")},
                       {"transcriptionLanguage", text("German")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.selectedASRModelID.get(), "vell.parakeet-tdt-0.6b-v2");
                          EXPECT_EQ(s.transcriptionLanguage.get(), "English");
                      },
                      {{"selectedASR", text("vell.parakeet-tdt-0.6b-v2")},
                       {"transcriptionLanguage", text("English")},
                       diarizationDefault}},
        MigrationCase{
            "cohereEightBitKeepsLanguage",
            {{"selectedASR", text("vell.cohere-transcribe-mlx-8bit")},
             {"transcriptionLanguage", text("French")}},
            [](const AppSettings& s) {
                EXPECT_EQ(s.selectedASRModelID.get(), "vell.cohere-transcribe-mlx-5bit");
                EXPECT_EQ(s.transcriptionLanguage.get(), "French");
            },
            {{"selectedASR", text("vell.cohere-transcribe-mlx-5bit")}, diarizationDefault}},
        MigrationCase{"legacyEnglishModelResetsLanguage",
                      {{"selectedASR", SettingsValue(legacyPrefix + ".parakeet-tdt-0.6b-v2")},
                       {"transcriptionLanguage", text("German")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.selectedASRModelID.get(), "vell.parakeet-tdt-0.6b-v2");
                          EXPECT_EQ(s.transcriptionLanguage.get(), "English");
                      },
                      {{"selectedASR", text("vell.parakeet-tdt-0.6b-v2")},
                       {"transcriptionLanguage", text("English")},
                       diarizationDefault}},
        MigrationCase{"legacyMultilingualModelKeepsLanguage",
                      {{"selectedASR", SettingsValue(legacyPrefix + ".parakeet-tdt-0.6b-v3")},
                       {"transcriptionLanguage", text("German")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.selectedASRModelID.get(), "vell.parakeet-tdt-0.6b-v3");
                          EXPECT_EQ(s.transcriptionLanguage.get(), "German");
                      },
                      {{"selectedASR", text("vell.parakeet-tdt-0.6b-v3")}, diarizationDefault}},
        MigrationCase{"retiredQwenMapsToQwen",
                      {{"selectedASR", text("vell.qwen3-asr-0.6b-int8")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.selectedASRModelID.get(), "vell.qwen3-asr-0.6b-mlx-8bit");
                          EXPECT_EQ(s.transcriptionLanguage.get(), "English");
                      },
                      {{"selectedASR", text("vell.qwen3-asr-0.6b-mlx-8bit")}, diarizationDefault}},
        MigrationCase{"currentModelUnchanged",
                      {{"selectedASR", text("vell.parakeet-tdt-0.6b-v2")},
                       {"transcriptionLanguage", text("German")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.selectedASRModelID.get(), "vell.parakeet-tdt-0.6b-v2");
                          EXPECT_EQ(s.transcriptionLanguage.get(), "German");
                      },
                      {diarizationDefault}},
        MigrationCase{"unknownModelKept",
                      {{"selectedASR", text("vell.someday-model")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.selectedASRModelID.get(), "vell.someday-model");
                      },
                      {diarizationDefault}},
        MigrationCase{"onboardedWithoutDiarizationWritesOff",
                      {{"completedOnboarding", true}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.selectedDiarizationModelID.get(), std::nullopt);
                          EXPECT_TRUE(s.hasCompletedOnboarding.get());
                      },
                      {{"selectedDiarization", text("off")}}},
        MigrationCase{"diarizationOff",
                      {{"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.selectedDiarizationModelID.get(), std::nullopt);
                      },
                      {}},
        MigrationCase{
            "legacyDiarizationMappedNotWritten",
            {{"selectedDiarization", SettingsValue(legacyPrefix + ".ls-eend-dihard3-100ms")}},
            [](const AppSettings& s) {
                EXPECT_EQ(s.selectedDiarizationModelID.get(), "vell.ls-eend-dihard3-100ms");
            },
            {}},
        MigrationCase{
            "strengthClampedAndTextIgnored",
            {{"dictionaryStrength", std::int64_t{250}}, {"selectedDiarization", text("off")}},
            [](const AppSettings& s) { EXPECT_EQ(s.dictionaryStrength.get().value(), 100); },
            {}},
        MigrationCase{
            "strengthBelowZero",
            {{"dictionaryStrength", std::int64_t{-5}}, {"selectedDiarization", text("off")}},
            [](const AppSettings& s) { EXPECT_EQ(s.dictionaryStrength.get().value(), 0); },
            {}},
        MigrationCase{
            "strengthOfAnotherKind",
            {{"dictionaryStrength", text("80")}, {"selectedDiarization", text("off")}},
            [](const AppSettings& s) { EXPECT_EQ(s.dictionaryStrength.get().value(), 50); },
            {}},
        MigrationCase{"optionMMeetingShortcutReplacedOnce",
                      {{"meetingShortcut", shortcutData(keys(46, option, "M"))},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.meetingShortcut.get(), AppSettings::defaultMeetingShortcut());
                      },
                      {{"meetingShortcut", shortcutData(AppSettings::defaultMeetingShortcut())}}},
        MigrationCase{
            "optionMMeetingShortcutKeptOnceMigrated",
            {{"meetingShortcut", shortcutData(keys(46, option, "M"))},
             {"migratedMeetingShortcutToOptionM", true},
             {"migratedMeetingShortcutToFunctionM", true},
             {"selectedDiarization", text("off")}},
            [](const AppSettings& s) { EXPECT_EQ(s.meetingShortcut.get(), keys(46, option, "M")); },
            {}},
        MigrationCase{"previousDefaultReplacedBeforeEitherMigration",
                      {{"meetingShortcut", shortcutData(keys(46, commandShift, "M"))},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.meetingShortcut.get(), AppSettings::defaultMeetingShortcut());
                      },
                      {{"meetingShortcut", shortcutData(AppSettings::defaultMeetingShortcut())}}},
        MigrationCase{"previousDefaultKeptAfterOptionMMigration",
                      {{"meetingShortcut", shortcutData(keys(46, commandShift, "M"))},
                       {"migratedMeetingShortcutToOptionM", true},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.meetingShortcut.get(), keys(46, commandShift, "M"));
                      },
                      {}},
        MigrationCase{
            "legacyControlOptionMeetingHotkey",
            {{"meetingHotkey", text("control-option-m")}, {"selectedDiarization", text("off")}},
            [](const AppSettings& s) {
                EXPECT_EQ(s.meetingShortcut.get(), keys(46, controlOption, "M"));
            },
            {}},
        MigrationCase{
            "legacyCommandShiftMeetingHotkeyGivesDefault",
            {{"meetingHotkey", text("command-shift-m")}, {"selectedDiarization", text("off")}},
            [](const AppSettings& s) {
                EXPECT_EQ(s.meetingShortcut.get(), AppSettings::defaultMeetingShortcut());
            },
            {}},
        MigrationCase{"pushToTalkDisabledByLegacySwitch",
                      {{"pushToTalkEnabled", false}, {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.pushToTalkShortcut.get(),
                                    DictationShortcutBinding::disabled());
                      },
                      {}},
        MigrationCase{"pushToTalkLegacySwitchOfAnotherKind",
                      {{"pushToTalkEnabled", text("no")}, {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.pushToTalkShortcut.get(),
                                    DictationShortcutBinding::function());
                      },
                      {}},
        MigrationCase{"recordingShortcutUndecodableFallsBackToLegacyHotkey",
                      {{"recordingShortcut", SettingsValue(Bytes{'n', 'o', 't'})},
                       {"hotkey", text("option-space")},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.recordingShortcut.get(), keys(49, option, "Space"));
                      },
                      {}},
        MigrationCase{
            "recordingShortcutFromCommandShiftSpace",
            {{"hotkey", text("command-shift-space")}, {"selectedDiarization", text("off")}},
            [](const AppSettings& s) {
                EXPECT_EQ(s.recordingShortcut.get(), keys(49, commandShift, "Space"));
            },
            {}},
        MigrationCase{"recordingShortcutLegacyDisabled",
                      {{"hotkey", text("disabled")}, {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.recordingShortcut.get(),
                                    DictationShortcutBinding::disabled());
                      },
                      {}},
        MigrationCase{"storedShortcutsWin",
                      {{"pushToTalkShortcut", shortcutData(keys(3, option, "F"))},
                       {"commandShortcut", shortcutData(DictationShortcutBinding::disabled())},
                       {"pushToTalkEnabled", false},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.pushToTalkShortcut.get(), keys(3, option, "F"));
                          EXPECT_EQ(s.commandShortcut.get(), DictationShortcutBinding::disabled());
                      },
                      {}},
        MigrationCase{"vocabularyFromLegacySwitch",
                      {{"nativeVocabulary", false}, {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.vocabularyPolicy.get(), VocabularyPolicy::disabled);
                      },
                      {}},
        MigrationCase{"vocabularyPolicyWinsOverLegacySwitch",
                      {{"vocabularyPolicy", text("automatic")},
                       {"nativeVocabulary", false},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.vocabularyPolicy.get(), VocabularyPolicy::automatic);
                      },
                      {}},
        MigrationCase{"rawValuesAreCaseSensitive",
                      {{"dictationStyle", text("Formal")},
                       {"theme", text("Classic")},
                       {"summarizeWith", text("somewhere")},
                       {"dictationAudioRetention", text("always")},
                       {"meetingAudioCleanupSchedule", text("thirtyDays")},
                       {"appearance", text("dark")},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.dictationStyle.get(), DictationStyle::none);
                          EXPECT_EQ(s.theme.get(), AppTheme::orb);
                          EXPECT_EQ(s.summarizeWith.get(), std::nullopt);
                          EXPECT_EQ(s.dictationAudioCleanupSchedule.get(),
                                    AudioCleanupSchedule::never);
                          EXPECT_EQ(s.meetingAudioCleanupSchedule.get(),
                                    AudioCleanupSchedule::thirtyDays);
                          EXPECT_EQ(s.appearance.get(), AppAppearance::dark);
                      },
                      {}},
        MigrationCase{"booleansOfAnotherKindReadAsDefault",
                      {{"autoInsert", text("false")},
                       {"showHUD", std::int64_t{0}},
                       {"saveMeetingAudio", 0.5},
                       {"selectedMicrophoneUID", text("usb-mic")},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_TRUE(s.autoInsertEnabled.get());
                          EXPECT_FALSE(s.showHUD.get());
                          EXPECT_TRUE(s.saveMeetingAudio.get());
                          EXPECT_EQ(s.selectedMicrophoneUID.get(), "usb-mic");
                      },
                      {}},
        MigrationCase{"retiredKeysRemoved",
                      {{"selectedLanguage", text("German")},
                       {"commandModel", text("x")},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings&) {},
                      {}},
        MigrationCase{
            "bannerDismissalMoved",
            {{"notetaker.aiSuggestionDismissed", true}, {"selectedDiarization", text("off")}},
            [](const AppSettings&) {},
            {{"aiAppsBanner.notetaker.dismissed", true},
             {"notetaker.aiSuggestionDismissed", std::nullopt}}},
        MigrationCase{
            "bannerDismissalFalseOnlyRemoved",
            {{"notetaker.aiSuggestionDismissed", false}, {"selectedDiarization", text("off")}},
            [](const AppSettings&) {},
            {{"notetaker.aiSuggestionDismissed", std::nullopt}}},
        MigrationCase{"diagnosticsOptInWithoutVersionIsCrashOnly",
                      {{"shareCrashDiagnostics", true}, {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.diagnosticsConsent(), DiagnosticsConsent::crashOnly);
                      },
                      {}},
        MigrationCase{"diagnosticsOptInVersionTwo",
                      {{"shareCrashDiagnostics", true},
                       {"diagnosticsConsentVersion", std::int64_t{2}},
                       {"selectedDiarization", text("off")}},
                      [](const AppSettings& s) {
                          EXPECT_EQ(s.diagnosticsConsent(), DiagnosticsConsent::crashesAndErrors);
                      },
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppSettingsMigrationTest, meetingShortcutReplacementHappensOncePerInstallation) {
    InMemorySettingsStore store({{"meetingShortcut", shortcutData(keys(46, option, "M"))}});
    { AppSettings first(store); }
    // The user picks ⌥M again; the next launch keeps it.
    store.set("meetingShortcut", shortcutData(keys(46, option, "M")));
    AppSettings second(store);
    EXPECT_EQ(second.meetingShortcut.get(), keys(46, option, "M"));
}

} // namespace
} // namespace vell
