// The Writing-style page, the style cards and the Dictation page and settings pane over the
// fake model, driven with QTest; screenshots in both schemes.

#include "VellMac/Dictation/AppModelScreensBase.hpp"
#include "VellMac/Dictation/DictationPage.hpp"
#include "VellMac/Dictation/DictationSettingsPane.hpp"
#include "VellMac/Dictation/StylePage.hpp"
#include "VellMac/Dictation/tests/DictationTestSupport.hpp"

#include "VellDesign/Widgets/ChooserWidget.hpp"
#include "VellDesign/Widgets/CollapsibleSearchField.hpp"
#include "VellDesign/Widgets/PaginatedCardSectionWidget.hpp"
#include "VellDesign/tests/ImageComparison.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"
#include "VellPlatform/testing/Applications/FakeApplicationDirectory.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace vell {
namespace {

using testing::buttonNamed;
using testing::environmentFor;
using testing::saveScreenshot;
using testing::settle;
using testing::showsAccessibleName;

const std::string cleanupModel(ModelManifestCatalog::dictationCleanupModelID);

class StylePageTest : public testing::DictationScreensFixture {
protected:
    StylePageTest() {
        directory.applications = {
            {"org.gnome.TextEditor", "Text Editor", "", "/a/org.gnome.TextEditor.desktop", true},
            {"firefox", "Firefox", "", "/a/firefox.desktop", true},
            {"org.gnome.Calendar", "Calendar", "", "/a/org.gnome.Calendar.desktop", true}};
        settings.transcriptionLanguage = "English";
        readyModel();
    }
    void readyModel() {
        ModelAvailability ready;
        ready.state = ModelAssetState::cold();
        model.availability.set(cleanupModel, ready);
    }
    std::vector<std::string> rowNames(const StylePage& page) {
        std::vector<std::string> names;
        for (const auto& row : page.applicationRows()) {
            names.push_back(row.displayName + (row.isPending ? "*" : ""));
        }
        return names;
    }
    std::vector<QString> menuTitles(StylePage& page) {
        emit page.addAppMenu()->aboutToShow();
        std::vector<QString> titles;
        for (QAction* action : page.addAppMenu()->actions()) {
            titles.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return titles;
    }
    platform::testing::FakeApplicationDirectory directory;
    design::ApplicationCatalog catalog{directory};
};

TEST_F(StylePageTest, CardsFlowIntoColumnsAndArrowKeysChooseAvailableStyles) {
    StylePage page(model, catalog, {}, {});
    page.show();
    StyleCardGrid* grid = page.cardGrid();
    ASSERT_NE(grid, nullptr);
    grid->resize(440, grid->heightForWidth(440));
    settle();
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->rows().size(), 3u);
    EXPECT_EQ(grid->rows()[2], std::vector<DictationStyle>{DictationStyle::email});
    grid->resize(590, 400);
    EXPECT_EQ(grid->columnCount(), 4);

    grid->cards()[1]->click();
    EXPECT_EQ(settings.dictationStyle.get(), DictationStyle::casual);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(settings.dictationStyle.get(), DictationStyle::lists) << "4 columns: casual + 4";
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(settings.dictationStyle.get(), DictationStyle::email);
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(settings.dictationStyle.get(), DictationStyle::email);
}

TEST_F(StylePageTest, UnavailableStylesAreShownButNotChosen) {
    settings.transcriptionLanguage = "French";
    StylePage page(model, catalog, {}, {});
    page.show();
    settle();
    EXPECT_TRUE(showsAccessibleName(&page, "Unavailable"));
    ASSERT_NE(page.openModelsButton(), nullptr);
    StyleCardGrid* grid = page.cardGrid();
    grid->cards()[3]->click();
    EXPECT_TRUE(model.calls.empty());
    EXPECT_TRUE(grid->cards()[0]->showsFocus()) << "the ring goes round the selected card";
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_TRUE(model.calls.empty());
}

TEST_F(StylePageTest, OpenModelsRunsTheActionWhileTheWritingModelIsMissing) {
    model.availability = {};
    int opened = 0;
    StylePage page(model, catalog, [&] { ++opened; }, {});
    page.show();
    settle();
    ASSERT_NE(page.openModelsButton(), nullptr);
    EXPECT_TRUE(showsAccessibleName(&page, "Not downloaded"));
    QTest::mouseClick(page.openModelsButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    readyModel();
    model.changed();
    settle();
    EXPECT_EQ(page.openModelsButton(), nullptr);
}

TEST_F(StylePageTest, ClassicThemeShowsTheCompactChooser) {
    design::DesignEnvironment classic;
    classic.theme = design::AppTheme::classic;
    StylePage page(model, catalog, {}, classic);
    EXPECT_EQ(page.cardGrid(), nullptr);
    ASSERT_NE(page.defaultStyleChooser(), nullptr);
    EXPECT_EQ(page.defaultStyleChooser()->accessibleName(), "Default style");
}

TEST_F(StylePageTest, AddedAppIsPendingUntilAStyleIsChosenThenStored) {
    settings.dictationStyle = DictationStyle::formal;
    StylePage page(model, catalog, {}, {});
    EXPECT_EQ(menuTitles(page), (std::vector<QString>{"Calendar", "Firefox", "Text Editor", "-",
                                                      "Choose Application…"}));
    page.addAppMenu()->actions()[1]->trigger();
    EXPECT_EQ(rowNames(page), std::vector<std::string>{"Firefox*"});
    EXPECT_EQ(page.applicationRows()[0].style, DictationStyle::formal);
    EXPECT_EQ(menuTitles(page).size(), 4u) << "Firefox left the menu";

    page.commit(DictationStyle::formal, page.applicationRows()[0]);
    settle();
    EXPECT_EQ(model.calls, std::vector<std::string>{"setAppStyle:firefox=formal"});
    EXPECT_EQ(rowNames(page), std::vector<std::string>{"Firefox"});

    page.add({"org.gnome.calendar", "Calendar", ""});
    EXPECT_EQ(rowNames(page), (std::vector<std::string>{"Calendar*", "Firefox"}));
    page.add({"firefox", "Firefox", ""});
    EXPECT_EQ(rowNames(page), std::vector<std::string>{"Firefox"}) << "a stored app ends pending";
}

TEST_F(StylePageTest, RemovingTheLastStyledRuleReleasesTheWritingModel) {
    settings.setAppDictationStyleOverride({"firefox", "Firefox", DictationStyle::email});
    settings.setAppDictationStyleOverride({"gone.app", "Old App", DictationStyle::casual});
    StylePage page(model, catalog, {}, {});
    EXPECT_EQ(rowNames(page), (std::vector<std::string>{"Firefox", "Old App"}));
    ASSERT_NE(page.applicationRemoveButton("gone.app"), nullptr);
    EXPECT_EQ(page.applicationRemoveButton("gone.app")->accessibleName(), "Remove Old App style");
    model.styledRule = true;
    page.applicationRemoveButton("gone.app")->click();
    settle();
    EXPECT_EQ(rowNames(page), std::vector<std::string>{"Firefox"});
    EXPECT_TRUE(model.calls.empty());
    model.styledRule = false;
    page.applicationRemoveButton("firefox")->click();
    settle();
    EXPECT_EQ(model.calls, std::vector<std::string>{"releaseCleanup"});
    EXPECT_TRUE(rowNames(page).empty());
}

TEST_F(StylePageTest, EveryAppTakenLeavesOnlyTheBrowseEntry) {
    for (const auto& app : directory.applications) {
        settings.setAppDictationStyleOverride({app.identifier, app.name, DictationStyle::none});
    }
    StylePage page(model, catalog, {}, {});
    EXPECT_EQ(menuTitles(page),
              (std::vector<QString>{"No other running apps", "Choose Application…"}));
}

TEST_F(StylePageTest, Screenshots) {
    settings.setAppDictationStyleOverride({"firefox", "Firefox", DictationStyle::email});
    settings.dictationStyle = DictationStyle::semiFormal;
    for (auto scheme : {design::ColorScheme::light, design::ColorScheme::dark}) {
        const bool light = scheme == design::ColorScheme::light;
        model.availability = {};
        StylePage page(model, catalog, {}, environmentFor(scheme));
        saveScreenshot(page, light ? "style-light" : "style-dark", {640, 820});
        design::DesignEnvironment classic = environmentFor(scheme);
        classic.theme = design::AppTheme::classic;
        readyModel();
        StylePage compact(model, catalog, {}, classic);
        saveScreenshot(compact, light ? "style-classic-light" : "style-classic-dark");
    }
}

// The style card's layout is fixed (162 points tall, the sample cut to its lines): its
// pictures are compared with goldens. Regenerate with VELL_UPDATE_GOLDENS=1, then look.
TEST_F(StylePageTest, StyleCardsMatchTheirPictures) {
    struct Picture {
        const char* name;
        DictationStyle style;
        bool selected, focus, unavailable;
        design::ColorScheme scheme;
    } pictures[] = {
        {"style-card-semiformal-selected-focus-light", DictationStyle::semiFormal, true, true,
         false, design::ColorScheme::light},
        {"style-card-email-dark", DictationStyle::email, false, false, false,
         design::ColorScheme::dark},
        {"style-card-lists-unavailable-light", DictationStyle::lists, false, false, true,
         design::ColorScheme::light},
    };
    const bool update = std::getenv("VELL_UPDATE_GOLDENS") != nullptr;
    const QString folder = QStringLiteral(VELL_DICTATION_GOLDENS);
    for (const Picture& picture : pictures) {
        StyleOption option =
            stylePageState("English", ModelAssetState::cold()).options[std::size_t(picture.style)];
        if (picture.unavailable) {
            option.unavailableReason = "Writing style model isn’t ready";
        }
        StyleCard card(option, picture.selected, picture.focus, environmentFor(picture.scheme));
        card.resize(180, 170);
        for (int ratio : {1, 2}) {
            QImage image(card.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            card.render(&image, {}, {}, QWidget::DrawChildren);
            const QString path = QString("%1/%2@%3x.png").arg(folder, picture.name).arg(ratio);
            if (update) {
                QDir().mkpath(folder);
                ASSERT_TRUE(image.save(path)) << path.toStdString();
                continue;
            }
            const QImage golden(path);
            ASSERT_FALSE(golden.isNull()) << "missing golden " << path.toStdString();
            QString why;
            EXPECT_TRUE(design::testing::closeEnough(image, golden, &why))
                << picture.name << " @" << ratio << "x: " << why.toStdString();
        }
    }
}

// ---- Settings pane ----------------------------------------------------------------------------

ASRModelDescriptor ctcModel() {
    ASRModelDescriptor descriptor;
    descriptor.displayName = "Parakeet English";
    VocabularyCapabilities capabilities;
    capabilities.preferredMechanism = VocabularyMechanism::auxiliaryCTC;
    capabilities.acceptsEphemeralTerms = true;
    capabilities.strategies.push_back({});
    descriptor.vocabularyCapabilities = capabilities;
    return descriptor;
}

class DictationSettingsPaneTest : public testing::DictationScreensFixture {};

TEST_F(DictationSettingsPaneTest, OutputTogglesWriteSettingsAndVocabularyGoesThroughTheModel) {
    model.descriptor = ctcModel();
    settings.autoInsertEnabled = true;
    settings.vocabularyPolicy = VocabularyPolicy::disabled;
    settings.screenContextVocabularyEnabled = false;
    DictationSettingsPane pane(model, {});
    pane.show();
    ASSERT_NE(pane.openAccessibilityButton(), nullptr);
    pane.openAccessibilityButton()->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"requestAccessibilityPermission"});

    const bool hud = settings.showHUD.get();
    pane.floatingBarToggle()->click();
    EXPECT_EQ(settings.showHUD.get(), !hud);
    settle();
    EXPECT_EQ(pane.floatingBarToggle()->isChecked(), !hud);

    pane.pasteToggle()->click();
    settle();
    EXPECT_FALSE(settings.autoInsertEnabled.get());
    EXPECT_EQ(pane.openAccessibilityButton(), nullptr);

    model.calls.clear();
    ASSERT_NE(pane.strengthPicker(), nullptr);
    EXPECT_FALSE(pane.strengthPicker()->isEnabled()) << "no vocabulary source is on";
    pane.savedDictionaryToggle()->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"customVocabulary:on"});
    settle();
    EXPECT_FALSE(pane.savedDictionaryToggle()->isChecked()) << "the model stored nothing";

    settings.vocabularyPolicy = VocabularyPolicy::automatic;
    settings.dictionaryStrength = DictionaryStrength(63);
    settle();
    EXPECT_EQ(pane.strengthPicker()->currentText(), "Strong");
    EXPECT_TRUE(pane.strengthPicker()->isEnabled());
    model.calls.clear();
    emit pane.strengthPicker()->activated(3);
    EXPECT_EQ(model.calls, std::vector<std::string>{"strength:100"});

    model.phaseValue = DictationPhase::recording();
    model.changed();
    settle();
    EXPECT_FALSE(pane.savedDictionaryToggle()->isEnabled());
    EXPECT_FALSE(pane.screenContextToggle()->isEnabled());
    EXPECT_FALSE(pane.strengthPicker()->isEnabled());
    EXPECT_TRUE(pane.pasteToggle()->isEnabled());
}

TEST_F(DictationSettingsPaneTest, NoModelShowsUnavailableSavedTerms) {
    settings.screenContextVocabularyEnabled = true;
    DictationSettingsPane pane(model, {});
    pane.show();
    settle();
    EXPECT_EQ(pane.savedDictionaryToggle(), nullptr);
    EXPECT_EQ(pane.strengthPicker(), nullptr);
    EXPECT_TRUE(showsAccessibleName(&pane, "Unavailable"));
    ASSERT_NE(pane.screenContextToggle(), nullptr);
}

TEST_F(DictationSettingsPaneTest, Screenshots) {
    model.descriptor = ctcModel();
    settings.autoInsertEnabled = true;
    settings.screenContextVocabularyEnabled = true;
    for (auto scheme : {design::ColorScheme::light, design::ColorScheme::dark}) {
        DictationSettingsPane pane(model, environmentFor(scheme));
        saveScreenshot(pane,
                       scheme == design::ColorScheme::light ? "dictation-settings-light"
                                                            : "dictation-settings-dark",
                       {560, 640});
    }
}

// ---- Dictation page ---------------------------------------------------------------------------

class DictationPageTest : public testing::DictationScreensFixture {
protected:
    DictationHistoryRow row(std::string text, std::int64_t words = 3) {
        return DictationHistoryRow{UUID::random(), Date(800000000), std::move(text), words, 4};
    }
    design::ManualScheduler scheduler;
};

TEST_F(DictationPageTest, SearchLoadsOnceAQuarterSecondAfterTheLastKeyAndClearingLoadsAtOnce) {
    DictationPage page(model, {}, {}, nullptr, scheduler);
    page.show();
    EXPECT_EQ(model.calls,
              (std::vector<std::string>{"refreshMicrophoneDevices", "reloadHistory:"}));
    model.calls.clear();
    page.searchField()->setText("r");
    scheduler.advance(0.2);
    page.searchField()->setText("re");
    scheduler.advance(0.2);
    EXPECT_TRUE(model.calls.empty());
    scheduler.advance(0.05);
    EXPECT_EQ(model.calls, std::vector<std::string>{"reloadHistory:re"});
    page.searchField()->clear();
    EXPECT_EQ(model.calls.back(), "reloadHistory:");
}

TEST_F(DictationPageTest, DeletionAsksAndDeletesExactlyThatRow) {
    model.rows = {row("first"), row("second")};
    DictationPage page(model, {}, {}, nullptr, scheduler);
    page.show();
    page.requestDeletion(model.rows[1]);
    ASSERT_NE(page.deletionConfirmation(), nullptr);
    EXPECT_EQ(page.deletionConfirmation()->text(), "Delete this dictation?");
    buttonNamed(page.deletionConfirmation(), "Cancel")->click();
    EXPECT_EQ(std::count(model.calls.begin(), model.calls.end(), "deleteHistory:second"), 0);
    page.requestDeletion(model.rows[1]);
    buttonNamed(page.deletionConfirmation(), "Delete Dictation")->click();
    EXPECT_EQ(model.calls.back(), "deleteHistory:second");
}

TEST_F(DictationPageTest, NoticesSettleAndDeliveryShowsPermissionsOnlyForAccessibility) {
    model.hotkeyStatus = HotkeyListenerStatus::failed("The shortcut is taken.");
    int permissionsOpened = 0;
    DictationPage page(
        model, [&] { ++permissionsOpened; }, {}, nullptr, scheduler);
    page.show();
    EXPECT_NE(page.shortcutNotice(), nullptr) << "already wanted when the page opened";
    EXPECT_TRUE(showsAccessibleName(page.shortcutNotice(), "Finish shortcut setup"));

    model.hotkeyStatus = HotkeyListenerStatus(HotkeyListenerStatus::Case::stopped);
    model.ambient =
        PreparationSummary{PreparationSummary::Kind::downloading, "m", "Downloading Parakeet",
                           std::string("About a minute left"),    0.4, true};
    model.delivery = DictationDeliveryFeedback{TextInsertionResult::copiedOnly,
                                               TextDeliveryReason::accessibilityUnavailable,
                                               DictationDeliveryFeedback::Operation::delivery,
                                               TextDeliveryClipboardDisposition::transcriptCopy};
    model.changed();
    settle();
    EXPECT_NE(page.shortcutNotice(), nullptr) << "kept for its minimum time";
    EXPECT_EQ(page.preparationCard(), nullptr) << "a download that starts later waits 0.6 s";
    scheduler.advance(0.6);
    settle();
    EXPECT_NE(page.preparationCard(), nullptr);
    scheduler.advance(0.5);
    settle();
    EXPECT_EQ(page.shortcutNotice(), nullptr);
    ASSERT_NE(page.deliveryCard(), nullptr);
    buttonNamed(page.deliveryCard(), "Permissions")->click();
    EXPECT_EQ(permissionsOpened, 1);

    model.delivery->reason = TextDeliveryReason::secureInput;
    model.changed();
    settle();
    ASSERT_NE(page.deliveryCard(), nullptr);
    EXPECT_EQ(buttonNamed(page.deliveryCard(), "Permissions"), nullptr);
}

TEST_F(DictationPageTest, TitleKeycapsAndMicrophoneMenu) {
    settings.pushToTalkShortcut = DictationShortcutBinding::disabled();
    settings.recordingShortcut = DictationShortcutBinding::function();
    model.devices = {{"built-in", "Built-in Microphone", true}, {"usb", "USB Mic", false}};
    settings.selectedMicrophoneUID = std::string("usb");
    DictationPage page(model, {}, {}, nullptr, scheduler);
    EXPECT_EQ(page.legendCount(), 1);
    EXPECT_EQ(page.microphoneButton()->text(), "USB Mic");
    EXPECT_EQ(page.microphoneButton()->accessibleName(), "Dictation microphone");
    emit page.microphoneMenu()->aboutToShow();
    std::vector<QString> titles;
    for (QAction* action : page.microphoneMenu()->actions()) {
        titles.push_back(
            action->isSeparator() ? "-" : (action->isChecked() ? "[x] " : "") + action->text());
    }
    EXPECT_EQ(titles, (std::vector<QString>{"System Default (Built-in Microphone)", "-",
                                            "Built-in Microphone", "[x] USB Mic", "-",
                                            "Refresh Microphones"}));
    page.microphoneMenu()->actions()[0]->trigger();
    EXPECT_EQ(settings.selectedMicrophoneUID.get(), std::nullopt);
    settle();
    EXPECT_EQ(page.microphoneButton()->text(), "System Default");
}

TEST_F(DictationPageTest, Screenshots) {
    model.rows = {row("Send the report Thursday and remind Nadia about the budget.", 10),
                  row(std::string("A much longer dictation that goes on and on about the launch "
                                  "plan, the timeline and the notes we still owe the team."),
                      25)};
    model.delivery = DictationDeliveryFeedback{TextInsertionResult::copiedOnly,
                                               TextDeliveryReason::accessibilityUnavailable,
                                               DictationDeliveryFeedback::Operation::delivery,
                                               TextDeliveryClipboardDisposition::transcriptCopy};
    model.hotkeyStatus = HotkeyListenerStatus(HotkeyListenerStatus::Case::needsAccessibility);
    for (auto scheme : {design::ColorScheme::light, design::ColorScheme::dark}) {
        DictationPage page(model, {}, environmentFor(scheme), nullptr, scheduler);
        saveScreenshot(page,
                       scheme == design::ColorScheme::light ? "dictation-light" : "dictation-dark",
                       {680, 760});
    }
}

} // namespace
} // namespace vell
