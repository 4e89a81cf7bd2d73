#include "VellCore/Models/ModelIDs.hpp"
#include "VellDesign/tests/QtTestApplication.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/SettingsPanes/GeneralSettingsPane.hpp"
#include "VellMac/SettingsPanes/ModelStatusRowWidget.hpp"
#include "VellMac/SettingsPanes/ModelsSettingsPane.hpp"
#include "VellMac/SettingsPanes/PrivacySettingsPane.hpp"
#include "VellMac/SettingsPanes/ShortcutCaptureSheet.hpp"
#include "VellMac/SettingsPanes/ShortcutsSettingsPane.hpp"
#include "VellMac/SettingsPanes/StorageSettingsPane.hpp"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace vell {
namespace {

using design::DesignEnvironment;
using S = AudioCleanupSchedule;

QApplication& app() {
    return design::testing::testApplication();
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

template <class W = QAbstractButton> W* buttonTitled(QWidget* root, const QString& title) {
    for (W* button : root->findChildren<W*>()) {
        if (button->text() == title && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

bool showsText(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() == text && label->isVisible()) {
            return true;
        }
    }
    return false;
}

QAbstractButton* dialogButton(QMessageBox* box, const QString& title) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            return button;
        }
    }
    return nullptr;
}

// Saves the widget's picture (at 1x and 2x) for review.
void saveScreens(QWidget& widget, const QString& name, QSize size = {640, 720}) {
    const QString folder = VELL_SETTINGS_PANES_SCREENS;
    QDir().mkpath(folder);
    widget.resize(size);
    widget.show();
    settle();
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap picture(widget.size() * ratio);
        picture.setDevicePixelRatio(ratio);
        widget.render(&picture);
        ASSERT_TRUE(picture.save(QString("%1/%2@%3x.png").arg(folder, name).arg(int(ratio))));
    }
}

ASRModelDescriptor descriptor(std::string id, std::string name) {
    ASRModelDescriptor d;
    d.id = std::move(id);
    d.displayName = std::move(name);
    d.detail = "Fast, accurate English transcription.";
    d.languages = {"English"};
    d.approximateDownloadBytes = 480'000'000;
    d.performanceProfile = ASRPerformanceProfile{60, ASRErrorRate::word(6), "English"};
    return d;
}

struct ModelsFixture {
    ModelsFixture() {
        app();
        const std::string v2(ASRModelIDs::parakeetV2);
        state.modelDescriptors = {
            descriptor(v2, "Parakeet English"),
            descriptor(std::string(ASRModelIDs::parakeetTDTCTC110M), "Parakeet Small")};
        state.selectedASRModelID = v2;
        state.transcriptionLanguage = "English";
        state.vadDescriptor.id = std::string(ModelManifestCatalog::voiceActivityModelID);
        state.vadDescriptor.displayName = "Silero VAD";
        state.vadDescriptor.detail = "Finds where speech starts and stops.";
        state.vadDescriptor.approximateDownloadBytes = 2'300'000;
        state.vadDescriptor.speedRating = 5;
        state.vadDescriptor.accuracyRating = 4;
        DiarizationModelDescriptor speakers;
        speakers.id = "spk";
        speakers.displayName = "Speaker labels";
        speakers.detail = "Separates up to 8 speakers.";
        speakers.approximateDownloadBytes = 32'000'000;
        speakers.speedRating = 4;
        speakers.accuracyRating = 5;
        state.diarizationDescriptors = {speakers};
        state.selectedDiarizationModelID = "spk";
        for (const std::string& id :
             {v2, std::string(ModelManifestCatalog::voiceActivityModelID), std::string("spk"),
              std::string(ModelManifestCatalog::dictationCleanupModelID)}) {
            ModelManifest m;
            m.modelID = id;
            ManifestFile file;
            file.path = "weights";
            file.byteSize = 1'200'000'000;
            m.files.push_back(file);
            state.manifests[id] = m;
        }
        source.read = [this] { return state; };
        source.prepareModel = [this](const std::string& id) { calls.push_back("prepare " + id); };
        source.removeDownloadedModel = [this](const std::string& id) {
            calls.push_back("remove " + id);
        };
        source.cancelInstall = [this](const std::string& id) { calls.push_back("cancel " + id); };
        source.cancelCleanupModelInstall = [this] { calls.push_back("cancel clean-up"); };
    }
    void set(const std::string& id, ModelAssetState asset) {
        state.availability.modify(id, [&](ModelAvailability& r) { r.state = asset; });
    }
    ModelsPageState state;
    ModelsPageSource source;
    std::vector<std::string> calls;
};

TEST(ModelsSettingsPaneTest, removalIsConfirmedFirst) {
    ModelsFixture f;
    f.set(f.state.selectedASRModelID, ModelAssetState::cold());
    ModelsSettingsPane pane(f.source, DesignEnvironment{});
    pane.setExpanded(0, true);
    pane.show();
    settle();
    ASSERT_FALSE(pane.statusRows().empty());
    QPushButton* remove = pane.statusRows()[0]->button();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "Remove Download");

    remove->click();
    ASSERT_NE(pane.removalDialog(), nullptr);
    EXPECT_EQ(pane.removalDialog()->text(), "Remove Parakeet English?");
    dialogButton(pane.removalDialog(), "Cancel")->click();
    settle();
    EXPECT_TRUE(f.calls.empty());
    EXPECT_FALSE(pane.pendingRemoval());

    pane.statusRows()[0]->button()->click();
    dialogButton(pane.removalDialog(), "Remove Model")->click();
    settle();
    EXPECT_EQ(f.calls, std::vector<std::string>{"remove " + f.state.selectedASRModelID});
    EXPECT_FALSE(pane.pendingRemoval());
}

TEST(ModelsSettingsPaneTest, downloadRowCancelsItsModelAndTheCleanUpStopsWaiting) {
    ModelsFixture f;
    DownloadProgress progress{300'000'000, 600'000'000, 4e6, 1, 3};
    f.set(f.state.selectedASRModelID, ModelAssetState::downloading(progress));
    f.state.cleanupModelInstallWaitMessage = "Waiting for transcription model";
    ModelsSettingsPane pane(f.source, DesignEnvironment{});
    pane.setExpanded(0, true);
    pane.setExpanded(3, true);
    settle();
    ASSERT_EQ(pane.statusRows().front()->row().kind, ModelStatusRow::Kind::download);
    EXPECT_EQ(pane.statusRows().front()->progressBar()->value(), 500);
    pane.statusRows().front()->button()->click();
    pane.statusRows().back()->button()->click();
    EXPECT_EQ(f.calls, (std::vector<std::string>{"cancel " + f.state.selectedASRModelID,
                                                 "cancel clean-up"}));
}

struct Settings {
    Settings() : settings(store) { app(); }
    InMemorySettingsStore store;
    AppSettings settings;
};

struct StorageFixture : Settings {
    StorageFixture() {
        state.usage.totalBytes = 3'400'000'000;
        state.usage.modelBytes = 2'000'000'000;
        state.usage.dictationAudioBytes = 150'000'000;
        state.usage.reclaimableBytes = 45'000'000;
        state.usage.recoveredItemCount = 2;
        state.usage.recoveredBytes = 12'000'000;
        source.read = [this] { return state; };
        source.cleanUpStorage = [this] { ++cleanUps; };
        source.refreshStorageUsage = [this] { ++refreshes; };
    }
    StoragePageState state;
    StoragePageSource source;
    int cleanUps = 0, refreshes = 0;
};

// Choosing a shorter schedule while automatic cleanup is on would delete audio at once: it is
// written only after the user confirms.
TEST(StorageSettingsPaneTest, aScheduleThatDeletesAudioIsConfirmedFirst) {
    StorageFixture f;
    f.settings.automaticStorageCleanupEnabled = true;
    f.settings.dictationAudioCleanupSchedule = S::thirtyDays;
    StorageSettingsPane pane(
        f.source, f.settings, [] {}, DesignEnvironment{});
    pane.show();
    settle();
    EXPECT_EQ(f.refreshes, 1);
    QComboBox* dictation = nullptr;
    for (auto* box : pane.findChildren<QComboBox*>()) {
        if (box->accessibleName() == "Clean up dictation audio") {
            dictation = box;
        }
    }
    ASSERT_NE(dictation, nullptr);
    dictation->activated(static_cast<int>(S::sevenDays));
    settle();
    ASSERT_NE(pane.confirmation(), nullptr);
    EXPECT_EQ(pane.confirmation()->text(), "Remove dictation audio older than 7 days?");
    EXPECT_EQ(f.settings.dictationAudioCleanupSchedule.get(), S::thirtyDays);
    dialogButton(pane.confirmation(), "Cancel")->click();
    settle();
    EXPECT_EQ(f.settings.dictationAudioCleanupSchedule.get(), S::thirtyDays);

    pane.changeRetention({true, S::sevenDays, f.settings.meetingAudioCleanupSchedule.get()});
    dialogButton(pane.confirmation(), "Clean Up Now")->click();
    settle();
    EXPECT_EQ(f.settings.dictationAudioCleanupSchedule.get(), S::sevenDays);
    // A longer schedule deletes nothing new: written at once.
    pane.changeRetention({true, S::thirtyDays, f.settings.meetingAudioCleanupSchedule.get()});
    EXPECT_EQ(pane.confirmation(), nullptr);
    EXPECT_EQ(f.settings.dictationAudioCleanupSchedule.get(), S::thirtyDays);
}

TEST(StorageSettingsPaneTest, freeUpAsksWithTheSizeThenCleansUp) {
    StorageFixture f;
    StorageSettingsPane pane(
        f.source, f.settings, [] {}, DesignEnvironment{});
    pane.show();
    settle();
    EXPECT_TRUE(showsText(&pane, "45 MB can be removed now."));
    EXPECT_NE(buttonTitled(&pane, "Show in Folder"), nullptr);
    buttonTitled(&pane, "Free Up…")->click();
    ASSERT_NE(pane.confirmation(), nullptr);
    EXPECT_EQ(pane.confirmation()->text(), "Free up 45 MB?");
    dialogButton(pane.confirmation(), "Free Up Space")->click();
    settle();
    EXPECT_EQ(f.cleanUps, 1);

    f.state = {};
    pane.rebuild();
    settle();
    EXPECT_FALSE(buttonTitled(&pane, "Free Up…")->isEnabled());
    EXPECT_EQ(buttonTitled(&pane, "Show in Folder"), nullptr);
}

TEST(ShortcutsSettingsPaneTest, recordingAShortcutFromTheRow) {
    Settings s;
    int reads = 0;
    ShortcutsSettingsPane pane(ShortcutsPageSource{[] { return true; }, [] {}, {}}, s.settings,
                               {[&reads] {
                                    ++reads;
                                    return std::vector<platform::SystemShortcut>{};
                                },
                                [](const KeyboardShortcutBinding&) { return true; }},
                               DesignEnvironment{});
    pane.show();
    settle();
    EXPECT_FALSE(pane.restoreDefaultsButton()->isEnabled());
    auto* launcherRow = static_cast<QPushButton*>(pane.rowButtons()[3]);
    EXPECT_EQ(launcherRow->accessibleName(), "Change Launcher shortcut");
    launcherRow->click();
    settle();
    EXPECT_TRUE(s.settings.shortcutCaptureIsActive.get());
    EXPECT_EQ(reads, 1);
    ASSERT_NE(pane.sheet(), nullptr);
    QTest::keyClick(pane.sheet(), Qt::Key_K, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(pane.sheet()->saveButton()->isEnabled());
    pane.sheet()->saveButton()->click();
    settle();
    EXPECT_EQ(s.settings.commandShortcut.get(),
              DictationShortcutBinding::keyboard({40, ActivationModifiers::control, "K"}));
    EXPECT_FALSE(s.settings.shortcutCaptureIsActive.get());
    EXPECT_EQ(pane.sheet(), nullptr);
    EXPECT_TRUE(pane.restoreDefaultsButton()->isEnabled());

    // Escape cancels without a change.
    static_cast<QPushButton*>(pane.rowButtons()[0])->click();
    settle();
    ASSERT_NE(pane.sheet(), nullptr);
    QTest::keyClick(pane.sheet(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(pane.sheet(), nullptr);
    EXPECT_EQ(s.settings.pushToTalkShortcut.get(), DictationShortcutBinding::function());
    EXPECT_FALSE(s.settings.shortcutCaptureIsActive.get());
}

TEST(ShortcutsSettingsPaneTest, closingThePageEndsTheCapture) {
    Settings s;
    auto pane = std::make_unique<ShortcutsSettingsPane>(
        ShortcutsPageSource{[] { return false; }, [] {}, {}}, s.settings,
        ShortcutConflictServices{}, DesignEnvironment{});
    pane->show();
    settle();
    EXPECT_NE(buttonTitled(pane.get(), "Open Settings"), nullptr); // the Accessibility note
    static_cast<QPushButton*>(pane->rowButtons()[2])->click();
    settle();
    EXPECT_TRUE(s.settings.shortcutCaptureIsActive.get());
    pane->hide();
    settle();
    EXPECT_FALSE(s.settings.shortcutCaptureIsActive.get());
    EXPECT_EQ(s.settings.meetingShortcut.get(), AppSettings::defaultMeetingShortcut());
}

TEST(PrivacySettingsPaneTest, eachRowOffersItsFix) {
    app();
    PermissionsPageState state;
    state.permissions = {MicrophonePermissionState::authorized, false, true};
    state.hotkeyListenerStatus = HotkeyListenerStatus(HotkeyListenerStatus::Case::stopped);
    state.diagnosticsConsent = DiagnosticsConsent::crashOnly;
    state.shareCrashDiagnostics = true;
    std::vector<PermissionAction> performed;
    std::vector<bool> choices;
    int refreshes = 0;
    PermissionsPageSource source{[&] { return state; },
                                 {},
                                 [&](PermissionAction a) { performed.push_back(a); },
                                 [&] { ++refreshes; },
                                 [&](bool share) { choices.push_back(share); },
                                 [] {}};
    PrivacySettingsPane pane(source, DesignEnvironment{});
    EXPECT_EQ(refreshes, 0);
    pane.show();
    settle();
    // Automation is read again when the page appears (and when the application comes forward).
    EXPECT_GE(refreshes, 1);
    buttonTitled(&pane, "Turn On")->click();
    EXPECT_EQ(performed, std::vector<PermissionAction>{PermissionAction::enableAccessibility});
    EXPECT_TRUE(showsText(&pane, "Shortcut listening is paused."));
    buttonTitled(&pane, "Also share error reports")->click();
    EXPECT_EQ(choices, std::vector<bool>{true});
}

TEST(GeneralSettingsPaneTest, loginItemNeedsAttention) {
    Settings s;
    LaunchAtLoginState login = LaunchAtLoginState::unavailable;
    int opened = 0;
    std::vector<bool> requested;
    GeneralPageSource source{[&] { return login; },
                             [] { return std::string(); },
                             [&](bool on) { requested.push_back(on); },
                             [&] { ++opened; },
                             {}};
    GeneralSettingsPane pane(source, s.settings, GeneralUpdatesSection{}, DesignEnvironment{});
    pane.show();
    settle();
    buttonTitled(&pane, "Open Login Items")->click();
    EXPECT_EQ(opened, 1);
    buttonTitled(&pane, "Dark")->click();
    EXPECT_EQ(s.settings.appearance.get(), AppAppearance::dark);
    EXPECT_EQ(settingsText(s.store, SettingsKeys::appearance), "dark");
    buttonTitled(&pane, "Open Vell One at login")->click();
    EXPECT_EQ(requested, std::vector<bool>{true});
    // Without an updater there is no automatic-check toggle.
    EXPECT_EQ(buttonTitled(&pane, "Automatically check for updates"), nullptr);
}

TEST(SettingsPanesScreensTest, everyPaneLightAndDark) {
    for (const auto scheme : {design::ColorScheme::light, design::ColorScheme::dark}) {
        const DesignEnvironment environment{design::AppTheme::orb, scheme};
        const QString suffix = scheme == design::ColorScheme::light ? "light" : "dark";

        ModelsFixture models;
        models.set(models.state.selectedASRModelID, ModelAssetState::cold());
        models.set(std::string(ModelManifestCatalog::voiceActivityModelID),
                   ModelAssetState::downloading({700'000, 2'300'000, 2e5, 0, 1}));
        models.state.diarizationReadiness["spk"] = EngineReadiness::failed("x");
        ModelsSettingsPane modelsPane(models.source, environment);
        for (int group = 0; group < 4; ++group) {
            modelsPane.setExpanded(group, true);
        }
        saveScreens(modelsPane, "models-" + suffix);
        ModelDetailWidget card(
            *ModelsPresentation(models.state).transcriptionDetail(models.state.selectedASRModelID),
            environment);
        card.setAutoFillBackground(true);
        settingsui::applyWindowColors(&card, environment);
        saveScreens(card, "model-detail-" + suffix, {300, 240});

        StorageFixture storage;
        storage.settings.automaticStorageCleanupEnabled = true;
        StorageSettingsPane storagePane(
            storage.source, storage.settings, [] {}, environment);
        saveScreens(storagePane, "storage-" + suffix);

        Settings shortcuts;
        shortcuts.settings.commandShortcut = DictationShortcutBinding::disabled();
        ShortcutsSettingsPane shortcutsPane(ShortcutsPageSource{[] { return false; }, [] {}, {}},
                                            shortcuts.settings, {}, environment);
        saveScreens(shortcutsPane, "shortcuts-" + suffix);

        ShortcutCaptureSheet sheet(ShortcutEditorTarget::meeting,
                                   AppSettings::defaultMeetingShortcut(),
                                   {{"Push to talk", DictationShortcutBinding::function(),
                                     ShortcutEditorTarget::pushToTalk}},
                                   {}, environment);
        sheet.handle({RecorderKeyEvent::Type::flagsChanged, 63, {.function = true}});
        sheet.handle({RecorderKeyEvent::Type::flagsChanged, 63, {}});
        settle();
        sheet.show();
        settle();
        QPixmap picture(sheet.size());
        sheet.render(&picture);
        ASSERT_TRUE(picture.save(
            QString("%1/recorder-%2@1x.png").arg(VELL_SETTINGS_PANES_SCREENS, suffix)));
        sheet.hide();

        PermissionsPageState permissions;
        permissions.permissions = {MicrophonePermissionState::authorized, false, true};
        permissions.hotkeyListenerStatus = HotkeyListenerStatus::failed("The X server refused "
                                                                        "the key grab.");
        PrivacySettingsPane privacyPane(
            PermissionsPageSource{[permissions] { return permissions; }, {}, {}, {}, {}, {}},
            environment);
        saveScreens(privacyPane, "permissions-" + suffix);

        Settings general;
        GeneralSettingsPane generalPane(
            GeneralPageSource{[] { return LaunchAtLoginState::requiresApproval; },
                              [] { return std::string(); },
                              {},
                              {},
                              {}},
            general.settings,
            GeneralUpdatesSection{[] { return false; }, [] { return true; }, {}, {}, {}},
            environment);
        saveScreens(generalPane, "general-" + suffix);
    }
}

} // namespace
} // namespace vell

namespace vell {
namespace {

TEST(ShortcutCaptureSheetTest, qtKeysBecomeRecorderEvents) {
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<std::uint32_t> code;
        RecorderKeyEvent::Type type;
        RecorderKeyEvent::Flags flags;
    } cases[] = {
        {Qt::Key_K, Qt::MetaModifier, 40, RecorderKeyEvent::Type::keyDown, {.command = true}},
        {Qt::Key_Space,
         Qt::ControlModifier | Qt::AltModifier,
         49,
         RecorderKeyEvent::Type::keyDown,
         {.option = true, .control = true}},
        {Qt::Key_M, Qt::ShiftModifier, 46, RecorderKeyEvent::Type::keyDown, {.shift = true}},
        {Qt::Key_Backspace, Qt::NoModifier, 51, RecorderKeyEvent::Type::keyDown, {}},
        {Qt::Key_Delete, Qt::NoModifier, 117, RecorderKeyEvent::Type::keyDown, {}},
        {Qt::Key_F1, Qt::NoModifier, 122, RecorderKeyEvent::Type::keyDown, {}},
        {Qt::Key_Escape, Qt::NoModifier, 53, RecorderKeyEvent::Type::keyDown, {}},
        // A modifier's own press is a modifier change (Qt leaves the key out of its flags).
        {Qt::Key_Control, Qt::ControlModifier, 59, RecorderKeyEvent::Type::flagsChanged, {}},
        {Qt::Key_VolumeUp, Qt::NoModifier, std::nullopt, RecorderKeyEvent::Type::keyDown, {}},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        const auto recorded = recorderKeyEvent(event);
        ASSERT_EQ(recorded.has_value(), c.code.has_value()) << c.key;
        if (!recorded) {
            continue;
        }
        EXPECT_EQ(recorded->keyCode, *c.code) << c.key;
        EXPECT_EQ(recorded->type, c.type) << c.key;
        EXPECT_EQ(recorded->flags.command, c.flags.command) << c.key;
        EXPECT_EQ(recorded->flags.option, c.flags.option) << c.key;
        EXPECT_EQ(recorded->flags.control, c.flags.control) << c.key;
        EXPECT_EQ(recorded->flags.shift, c.flags.shift) << c.key;
    }
    // The label of a letter comes from its characters, upper-cased.
    const auto k = recorderKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_K, Qt::MetaModifier));
    EXPECT_EQ(ShortcutCaptureState::keyLabel(*k), "K");
}

} // namespace
} // namespace vell
