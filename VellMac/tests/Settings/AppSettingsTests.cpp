// Assigning settings: what is written, in which order observers hear of it, and what a failed
// write does; the per-application styles, shortcut summaries and diagnostics consent.

#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellPlatform/testing/Logging/FakePlatformLog.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

using Change = InMemorySettingsStore::Change;

struct Fixture {
    explicit Fixture(std::map<std::string, SettingsValue, std::less<>> values =
                         {{"selectedDiarization", std::string("off")}})
        : store(std::move(values)), settings(store, log) {
        store.clearChanges();
    }
    InMemorySettingsStore store;
    std::shared_ptr<platform::testing::FakePlatformLog> log =
        std::make_shared<platform::testing::FakePlatformLog>();
    AppSettings settings;
};

struct AssignmentCase {
    const char* name;
    std::function<void(AppSettings&)> assign;
    Change written;
};

class AppSettingsAssignment : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(AppSettingsAssignment, writesTheKeyEveryTime) {
    Fixture f;
    GetParam().assign(f.settings);
    GetParam().assign(f.settings); // an equal value is written again
    EXPECT_EQ(f.store.changes(), (std::vector<Change>{GetParam().written, GetParam().written}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppSettingsAssignment,
    ::testing::Values(
        AssignmentCase{"model",
                       [](AppSettings& s) { s.selectedASRModelID = "vell.x"; },
                       {"selectedASR", std::string("vell.x")}},
        AssignmentCase{"noDiarizationWritesOff",
                       [](AppSettings& s) { s.selectedDiarizationModelID = std::nullopt; },
                       {"selectedDiarization", std::string("off")}},
        AssignmentCase{"noMicrophoneRemovesKey",
                       [](AppSettings& s) { s.selectedMicrophoneUID = std::nullopt; },
                       {"selectedMicrophoneUID", std::nullopt}},
        AssignmentCase{"noSummaryDestinationRemovesKey",
                       [](AppSettings& s) { s.summarizeWith = std::nullopt; },
                       {"summarizeWith", std::nullopt}},
        AssignmentCase{"summaryDestination",
                       [](AppSettings& s) { s.summarizeWith = SummarizeDestination::chatGPT; },
                       {"summarizeWith", std::string("chatGPT")}},
        AssignmentCase{
            "neverRetentionStoredAsAlways",
            [](AppSettings& s) { s.dictationAudioCleanupSchedule = AudioCleanupSchedule::never; },
            {"dictationAudioRetention", std::string("always")}},
        AssignmentCase{"style",
                       [](AppSettings& s) { s.dictationStyle = DictationStyle::semiFormal; },
                       {"dictationStyle", std::string("semi-formal")}},
        AssignmentCase{"strength",
                       [](AppSettings& s) { s.dictionaryStrength = DictionaryStrength(70); },
                       {"dictionaryStrength", std::int64_t{70}}},
        AssignmentCase{
            "flag", [](AppSettings& s) { s.autoInsertEnabled = false; }, {"autoInsert", false}},
        AssignmentCase{"onboarding",
                       [](AppSettings& s) { s.hasCompletedOnboarding = true; },
                       {"completedOnboarding", true}},
        AssignmentCase{
            "shortcutAsJSONData",
            [](AppSettings& s) { s.pushToTalkShortcut = DictationShortcutBinding::disabled(); },
            {"pushToTalkShortcut",
             [] {
                 const std::string json = R"({"disabled":{}})";
                 return SettingsValue(Bytes(json.begin(), json.end()));
             }()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppSettingsTest, observersHearTheChangeBeforeTheValueIsStoredAndWritten) {
    Fixture f;
    std::vector<std::string> events;
    auto willChange = f.settings.objectWillChange.subscribe([&] {
        events.push_back("willChange:" + f.settings.transcriptionLanguage.get() + ":" +
                         std::to_string(f.store.changes().size()));
    });
    auto subscriber = f.settings.transcriptionLanguage.subscribe([&](const std::string& value) {
        events.push_back("value:" + value + ":stored " + f.settings.transcriptionLanguage.get() +
                         ":" + std::to_string(f.store.changes().size()));
    });
    f.settings.transcriptionLanguage = "German";
    EXPECT_EQ(events,
              (std::vector<std::string>{"willChange:English:0", "value:German:stored English:0"}));
    EXPECT_EQ(f.settings.transcriptionLanguage.get(), "German");
    EXPECT_EQ(f.store.changes(),
              (std::vector<Change>{{"transcriptionLanguage", std::string("German")}}));
}

TEST(AppSettingsTest, aWriteThatFailsIsLoggedAndReportedAndTheValueStays) {
    Fixture f;
    std::vector<std::string> reported;
    auto subscription =
        f.settings.writeFailures.subscribe([&](const std::string& m) { reported.push_back(m); });
    f.store.failWrites = true;
    f.settings.showHUD = false;
    EXPECT_FALSE(f.settings.showHUD.get());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("showHUD"), std::string::npos);
    ASSERT_EQ(f.log->entries().size(), 1u);
    EXPECT_EQ(f.log->entries()[0].level, platform::PlatformLogLevel::error);
    EXPECT_FALSE(f.settings.markStorageCleanupCompleted(Date(100)));
    EXPECT_EQ(reported.size(), 2u);
}

TEST(AppSettingsTest, storageCleanupStaleness) {
    struct Case {
        std::optional<SettingsValue> stored;
        double now;
        bool stale;
    };
    const Case cases[] = {
        {std::nullopt, 1000, true},             // never cleaned
        {std::string("yesterday"), 1000, true}, // not a date
        {Date(1000 - 86400), 1000, true},       // exactly a day ago
        {Date(1000 - 86399), 1000, false},      // less than a day ago
        {Date(2000), 1000, false},              // a date after now
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.stored) {
            f.store.set("lastStorageCleanupAt", *c.stored);
        }
        EXPECT_EQ(f.settings.storageCleanupIsStale(Date(c.now), 86400), c.stale) << c.now;
    }
    Fixture f;
    EXPECT_TRUE(f.settings.markStorageCleanupCompleted(Date(5)));
    EXPECT_EQ(settingsDate(f.store, "lastStorageCleanupAt"), Date(5));
    EXPECT_FALSE(f.settings.storageCleanupIsStale(Date(6), 86400));
}

TEST(AppSettingsTest, welcomeNoteFlagGoesStraightToTheStore) {
    Fixture f;
    EXPECT_FALSE(f.settings.hasSeededWelcomeNote());
    f.store.set("seededWelcomeNote", true);
    EXPECT_TRUE(f.settings.hasSeededWelcomeNote());
    f.settings.setHasSeededWelcomeNote(false);
    EXPECT_EQ(f.store.object("seededWelcomeNote"), SettingsValue(false));
}

TEST(AppSettingsTest, perApplicationStylesAreNormalisedSortedAndSaved) {
    Fixture f;
    f.settings.setAppDictationStyleOverride({"  com.Example.Mail ", "Mail", DictationStyle::email});
    f.settings.setAppDictationStyleOverride({"org.notes", "  ", DictationStyle::casual});
    f.settings.setAppDictationStyleOverride(
        {"COM.example.mail", "Alpha Mail", DictationStyle::formal});
    f.settings.setAppDictationStyleOverride({"   ", "Nothing", DictationStyle::formal});
    const std::vector<AppDictationStyleOverride> expected = {
        {"com.example.mail", "Alpha Mail", DictationStyle::formal},
        {"org.notes", "org.notes", DictationStyle::casual}};
    EXPECT_EQ(f.settings.appDictationStyleOverrides.get(), expected);
    EXPECT_EQ(f.settings.dictationStyleRules().appOverrides().at("org.notes"),
              DictationStyle::casual);

    // A new store reads back what was saved.
    InMemorySettingsStore copy(f.store.values());
    AppSettings reread(copy);
    EXPECT_EQ(reread.appDictationStyleOverrides.get(), expected);

    f.settings.removeAppDictationStyleOverride(" ORG.NOTES");
    EXPECT_EQ(f.settings.appDictationStyleOverrides.get().size(), 1u);
}

TEST(AppSettingsTest, storedStylesWithUnknownStylesOrOwnIdentifiersAreDropped) {
    const std::string json =
        R"([{"bundleIdentifier":"b.app","fallbackDisplayName":"B","style":"formal"},)"
        R"({"bundleIdentifier":"c.app","fallbackDisplayName":"C","style":"Formal"},)"
        R"({"bundleIdentifier":"a.app","fallbackDisplayName":"","style":"lists"}])";
    InMemorySettingsStore store(
        {{"appDictationStyleOverrides.v1", Bytes(json.begin(), json.end())}});
    AppSettings settings(store);
    const std::vector<AppDictationStyleOverride> expected = {
        {"a.app", "a.app", DictationStyle::lists}, {"b.app", "B", DictationStyle::formal}};
    EXPECT_EQ(settings.appDictationStyleOverrides.get(), expected);

    const std::string broken = R"([{"bundleIdentifier":"b.app"}])";
    InMemorySettingsStore brokenStore(
        {{"appDictationStyleOverrides.v1", Bytes(broken.begin(), broken.end())}});
    EXPECT_TRUE(AppSettings(brokenStore).appDictationStyleOverrides.get().empty());
}

DictationShortcutBinding keys(std::uint32_t code, ActivationModifiers modifiers,
                              const char* label) {
    return DictationShortcutBinding::keyboard(KeyboardShortcutBinding{code, modifiers, label});
}

TEST(AppSettingsTest, activationSummaries) {
    const auto fn = DictationShortcutBinding::function();
    const auto off = DictationShortcutBinding::disabled();
    const auto optionSpace = keys(49, ActivationModifiers::option, "Space");
    struct Case {
        DictationShortcutBinding pushToTalk, handsFree;
        std::string summary;
        std::optional<AppSettings::PrimaryShortcut> primary;
    };
    const Case cases[] = {
        {fn, off, "Hold Fn/Globe", AppSettings::PrimaryShortcut{fn, KeycapGesture::hold}},
        {off, fn, "Double-tap Fn/Globe",
         AppSettings::PrimaryShortcut{fn, KeycapGesture::doubleTap}},
        {fn, optionSpace, "Hold Fn/Globe \u00b7 \u2325Space",
         AppSettings::PrimaryShortcut{fn, KeycapGesture::hold}},
        {off, optionSpace, "\u2325Space",
         AppSettings::PrimaryShortcut{optionSpace, KeycapGesture::press}},
        {off, off, "Off", std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.settings.pushToTalkShortcut = c.pushToTalk;
        f.settings.recordingShortcut = c.handsFree;
        EXPECT_EQ(f.settings.dictationActivationSummary(), c.summary);
        // Named as this keyboard names the key standing in for Fn.
        std::string standIn = c.summary;
        for (std::size_t at; (at = standIn.find("Fn/Globe")) != std::string::npos;)
            standIn.replace(at, 8, "Right Ctrl");
        EXPECT_EQ(f.settings.dictationActivationSummary("Right Ctrl"), standIn);
        EXPECT_EQ(f.settings.primaryDictationShortcut(), c.primary) << c.summary;
    }

    Fixture f;
    EXPECT_EQ(f.settings.meetingActivationSummary(), "fn M");
    f.settings.meetingShortcut = off;
    EXPECT_EQ(f.settings.meetingActivationSummary(), "Off");
    f.settings.pushToTalkShortcut = off;
    f.settings.recordingShortcut = optionSpace;
    EXPECT_TRUE(f.settings.usesFunctionActivation()); // the default command shortcut holds fn
    f.settings.commandShortcut = optionSpace;
    EXPECT_FALSE(f.settings.usesFunctionActivation());
    f.settings.pushToTalkShortcut = keys(3, ActivationModifiers::function, "F");
    EXPECT_FALSE(f.settings.usesFunctionActivation()); // fn held with a key does not count here
    f.settings.meetingShortcut = fn;
    EXPECT_TRUE(f.settings.usesFunctionActivation());
}

TEST(AppSettingsTest, diagnosticsChoices) {
    struct Case {
        const char* name;
        std::map<std::string, SettingsValue, std::less<>> stored;
        std::function<void(AppSettings&)> act;
        DiagnosticsConsent consent;
        std::vector<bool> flagsSent;                  // after the current value
        std::vector<DiagnosticsConsent> consentsSent; // after the current value
        std::vector<Change> writes;
    };
    using C = DiagnosticsConsent;
    const Case cases[] = {
        {"recordTrueFresh",
         {},
         [](AppSettings& s) { s.recordDiagnosticsChoice(true); },
         C::crashesAndErrors,
         {true},
         {C::crashesAndErrors, C::crashesAndErrors},
         {{"diagnosticsConsentVersion", std::int64_t{2}}, {"shareCrashDiagnostics", true}}},
        {"recordFalseFresh",
         {},
         [](AppSettings& s) { s.recordDiagnosticsChoice(false); },
         C::disabled,
         {},
         {C::disabled},
         {{"diagnosticsConsentVersion", std::int64_t{2}}, {"shareCrashDiagnostics", false}}},
        {"earlierOptInUpgraded",
         {{"shareCrashDiagnostics", true}},
         [](AppSettings& s) { s.recordDiagnosticsChoice(true); },
         C::crashesAndErrors,
         {},
         {C::crashesAndErrors},
         {{"diagnosticsConsentVersion", std::int64_t{2}}, {"shareCrashDiagnostics", true}}},
        {"crashOnlyChoice",
         {},
         [](AppSettings& s) { s.recordCrashDiagnosticsChoice(true); },
         C::crashOnly,
         {true},
         {C::crashOnly},
         {{"shareCrashDiagnostics", true}}},
        {"settingSameValueDoesNothing",
         {},
         [](AppSettings& s) { s.setShareCrashDiagnostics(false); },
         C::disabled,
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        auto stored = c.stored;
        stored.emplace("selectedDiarization", std::string("off"));
        Fixture f(stored);
        std::vector<bool> flags;
        std::vector<DiagnosticsConsent> consents;
        auto a = f.settings.subscribeCrashDiagnosticsConsent([&](bool v) { flags.push_back(v); });
        auto b = f.settings.subscribeDiagnosticsConsent(
            [&](DiagnosticsConsent v) { consents.push_back(v); });
        flags.erase(flags.begin()); // the current value, sent on subscribing
        consents.erase(consents.begin());
        c.act(f.settings);
        EXPECT_EQ(f.settings.diagnosticsConsent(), c.consent) << c.name;
        EXPECT_EQ(flags, c.flagsSent) << c.name;
        EXPECT_EQ(consents, c.consentsSent) << c.name;
        EXPECT_EQ(f.store.changes(), c.writes) << c.name;
        EXPECT_TRUE(f.settings.hasRecordedCrashDiagnosticsChoice() || c.writes.empty()) << c.name;
    }
    Fixture fresh;
    EXPECT_FALSE(fresh.settings.hasRecordedCrashDiagnosticsChoice());
    EXPECT_EQ(fresh.settings.diagnosticsSharingDescription().substr(0, 31),
              "Shares crash and error reports,");
}

} // namespace
} // namespace vell
