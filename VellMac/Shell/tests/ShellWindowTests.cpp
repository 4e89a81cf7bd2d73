// The main window and the settings window offscreen: what they show for each section and pane,
// how they follow "VellSelectSection" and the settings navigation, and screenshots in both
// colour schemes and themes (saved under the build folder for review).

#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/Shell/AppContainer.hpp"
#include "VellMac/Shell/AppNotifications.hpp"
#include "VellMac/Shell/AppScenes.hpp"
#include "VellMac/Shell/MainWindow.hpp"
#include "VellMac/Shell/PageGround.hpp"
#include "VellMac/Shell/PageTitleBar.hpp"
#include "VellMac/Shell/SettingsNavigation.hpp"
#include "VellMac/Shell/SettingsWindow.hpp"
#include "VellMac/Shell/SidebarRows.hpp"
#include "VellMac/Shell/ThemeEnvironment.hpp"
#include "VellMac/Shell/WindowOpener.hpp"
#include "VellMac/Shell/tests/ShellTestApplication.hpp"
#include "VellPlatform/testing/Appearance/FakeAppearance.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace vell {
namespace {

using design::AppTheme;

void saveScreenshot(QWidget& widget, const std::string& name) {
    const std::filesystem::path folder = VELL_SHELL_SCREENSHOTS;
    std::filesystem::create_directories(folder);
    for (const int scale : {1, 2}) {
        QPixmap picture(widget.size() * scale);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        widget.render(&picture);
        picture.save(QString::fromStdString(
            (folder / (name + "@" + std::to_string(scale) + "x.png")).string()));
    }
}

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (testing::shellTestApplication() == nullptr) {
            GTEST_SKIP() << "needs a QApplication";
        }
        settings = std::make_unique<AppSettings>(store);
        theme = std::make_unique<ThemeEnvironment>(*settings, appearance);
        navigation = std::make_unique<SettingsNavigation>(store);
        opener = std::make_unique<WindowOpener>(scenes);
        container =
            std::make_unique<AppContainer>(nullptr, *settings, store, *navigation, *opener, *theme);
    }
    void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
    }
    void showDark(bool dark) {
        settings->appearance = dark ? AppAppearance::dark : AppAppearance::light;
        settle();
    }

    InMemorySettingsStore store;
    platform::testing::FakeAppearance appearance;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ThemeEnvironment> theme;
    std::unique_ptr<SettingsNavigation> navigation;
    AppScenes scenes;
    std::unique_ptr<WindowOpener> opener;
    std::unique_ptr<AppContainer> container;
};

TEST(SidebarRowContentTest, orbsForTheProductsUnderTheOrbThemeOnly) {
    struct Case {
        AppSection section;
        AppTheme theme;
        SidebarRowContent content;
    };
    const std::vector<Case> cases = {
        {AppSection::dictation,
         AppTheme::orb,
         {"Dictation", false, "Dictation", design::VellProduct::dictation, "mic"}},
        {AppSection::commands,
         AppTheme::orb,
         {"Launcher", true, "Launcher, Beta", design::VellProduct::launcher,
          "arrow.up.forward.app"}},
        {AppSection::commands,
         AppTheme::classic,
         {"Launcher", true, "Launcher, Beta", std::nullopt, "arrow.up.forward.app"}},
        {AppSection::style, AppTheme::orb, {"Style", false, "Style", std::nullopt, "textformat"}},
        {AppSection::snippets,
         AppTheme::classic,
         {"Snippets", false, "Snippets", std::nullopt, "scissors"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sidebarRowContent(c.section, c.theme), c.content) << c.content.title;
    }
    EXPECT_EQ(sidebarOrbSide(SidebarRowSize::small), 13);
    EXPECT_EQ(sidebarOrbSide(SidebarRowSize::medium), 15);
    EXPECT_EQ(sidebarOrbSide(SidebarRowSize::large), 18);
}

TEST(AmbientPreparationTest, detailStatusAndProgressFollowTheSummary) {
    using Kind = PreparationSummary::Kind;
    using Trailing = AmbientPreparationContent::Trailing;
    struct Case {
        PreparationSummary summary;
        std::string detail;
        Trailing trailing;
    };
    const std::vector<Case> cases = {
        {{Kind::downloading, "m", "Downloading", std::nullopt, std::nullopt, true},
         "Dictation starts when this finishes.",
         Trailing::spinner},
        {{Kind::warming, "m", "Warming", std::nullopt, std::nullopt, false},
         "Preparing locally",
         Trailing::spinner},
        {{Kind::downloading, "m", "Downloading", "12 MB of 48 MB", 0.25, true},
         "12 MB of 48 MB",
         Trailing::progressBar},
        {{Kind::failed, "m", "Failed to load", "No space", 0.5, false},
         "No space",
         Trailing::failed},
    };
    for (const auto& c : cases) {
        const auto content = ambientPreparationContent(c.summary);
        EXPECT_EQ(content.detail, c.detail);
        EXPECT_EQ(content.trailing, c.trailing);
        EXPECT_EQ(content.fraction.has_value(), c.trailing == Trailing::progressBar);
    }
}

TEST(ThemeEnvironmentTest, theAppearanceSettingOverridesTheDesktopOnlyWhenChosen) {
    using design::ColorScheme;
    struct Case {
        AppAppearance appearance;
        bool desktopPrefersDark;
        ColorScheme scheme;
    };
    const std::vector<Case> cases = {
        {AppAppearance::system, false, ColorScheme::light},
        {AppAppearance::system, true, ColorScheme::dark},
        {AppAppearance::light, true, ColorScheme::light},
        {AppAppearance::dark, false, ColorScheme::dark},
    };
    for (const auto& c : cases) {
        platform::AppearanceSettings desktop;
        desktop.prefersDark = c.desktopPrefersDark;
        desktop.reduceMotion = true;
        const auto environment = themeEnvironment(vell::AppTheme::classic, c.appearance, desktop);
        EXPECT_EQ(environment.scheme, c.scheme);
        EXPECT_EQ(environment.theme, AppTheme::classic);
        EXPECT_TRUE(environment.reduceMotion);
    }
}

TEST_F(ShellWindowTest, aWindowFollowsTheThemeAndTheDesktopWhileItIsOpen) {
    MainWindow window(*container);
    vellThemed(&window, *theme);
    std::vector<design::DesignEnvironment> seen;
    QObject context;
    theme->observe(&context, [&](const design::DesignEnvironment& e) { seen.push_back(e); });
    settings->theme = vell::AppTheme::classic;
    settle();
    EXPECT_EQ(theme->current().theme, AppTheme::classic);
    appearance.set({.prefersDark = true});
    EXPECT_EQ(theme->current().scheme, design::ColorScheme::dark);
    EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 128);
    // The same values again change nothing.
    settings->theme = vell::AppTheme::classic;
    settle();
    EXPECT_EQ(seen.size(), 2u);
}

TEST(PageGroundTest, theSurfaceAndScrollBackgroundsFollowTheTheme) {
    EXPECT_EQ(pageGroundLook(AppTheme::orb, ScrollBackground::automatic),
              (PageGroundLook{1, ScrollBackground::hidden}));
    EXPECT_EQ(pageGroundLook(AppTheme::orb, ScrollBackground::visible),
              (PageGroundLook{1, ScrollBackground::hidden}));
    EXPECT_EQ(pageGroundLook(AppTheme::classic, ScrollBackground::automatic),
              (PageGroundLook{0, ScrollBackground::automatic}));
    EXPECT_EQ(pageGroundLook(AppTheme::classic, ScrollBackground::hidden),
              (PageGroundLook{0, ScrollBackground::hidden}));
}

TEST(NoteWindowPlacementTest, aQuarterOfTheFreeWidthWithinItsBoundsAlongTheRightEdge) {
    struct Case {
        QRect available;
        QRect frame;
    };
    const std::vector<Case> cases = {
        {{0, 25, 1440, 800}, {1020, 25, 420, 800}},
        {{0, 0, 2560, 1400}, {2000, 0, 560, 1400}},
        {{100, 30, 2000, 1000}, {1600, 30, 500, 1000}},
        {{0, 0, 2002, 900}, {1502, 0, 500, 900}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(noteWindowFrame(c.available), c.frame) << c.available.width();
    }
}

TEST(PageTitleTest, legendsJoinIntoOneSentence) {
    const design::KeycapLegend hold{"hold", {"fn"}, "Fn/Globe"};
    const design::KeycapLegend press{"press", {"⌥", "M"}, "Option-M"};
    EXPECT_EQ(legendSentence({}), "");
    EXPECT_EQ(legendSentence({hold}), "hold Fn/Globe");
    EXPECT_EQ(legendSentence({hold, press}), "hold Fn/Globe \u00B7 press Option-M");
}

TEST_F(ShellWindowTest, theTitleBarShowsSeparatorsBetweenShortcutsOnly) {
    const design::KeycapLegend hold{"hold", {"fn"}, "Fn/Globe"};
    const design::KeycapLegend press{"press", {"⌥", "M"}, "Option-M"};
    PageTitleBar none("Dictionary", std::optional<design::KeycapLegend>{}, false, theme->current());
    EXPECT_EQ(none.shortcuts(), nullptr);
    PageTitleBar two("Notetaker", std::vector{hold, press}, false, theme->current());
    ASSERT_NE(two.shortcuts(), nullptr);
    const auto children = two.shortcuts()->findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(children.begin(), children.end(),
                            [](QWidget* child) {
                                return dynamic_cast<ShortcutSeparator*>(child) != nullptr;
                            }),
              1);
    EXPECT_EQ(two.shortcuts()->toolTip(), QString::fromUtf8("hold Fn/Globe · press Option-M"));
    EXPECT_EQ(two.titleLabel()->text(), "Notetaker");
}

TEST_F(ShellWindowTest, mainWindowStartsOnDictationAndFollowsOnlyExactSectionTitles) {
    MainWindow window(*container);
    EXPECT_EQ(window.objectName(), "VellMainWindow");
    EXPECT_EQ(window.selection(), AppSection::dictation);
    struct Case {
        std::optional<std::string> object;
        AppSection selected;
    };
    const std::vector<Case> cases = {
        {"Launcher", AppSection::commands},    {"launcher", AppSection::commands},
        {"commands", AppSection::commands},    {std::nullopt, AppSection::commands},
        {"Snippets", AppSection::snippets},    {"Notetaker", AppSection::notetaker},
        {"Notetaker ", AppSection::notetaker},
    };
    for (const auto& c : cases) {
        AppNotifications::defaultCenter().postSelectSection(c.object);
        EXPECT_EQ(window.selection(), c.selected) << c.object.value_or("(no object)");
    }
    // The sidebar follows, and a click in it selects.
    EXPECT_EQ(window.sidebarList()->currentItem()->text(), "Notetaker");
    window.sidebarList()->setCurrentRow(4);
    EXPECT_EQ(window.selection(), AppSection::style);
}

TEST_F(ShellWindowTest, sectionsWithoutAPageShowATitledPlaceholderAndGivenPagesAreHosted) {
    QWidget* given = nullptr;
    container->pages.main[AppSection::dictionary] = [&given](AppContainer&, QWidget* parent) {
        given = new QLabel("the dictionary page", parent);
        return given;
    };
    MainWindow window(*container);
    window.select(AppSection::commands);
    EXPECT_EQ(window.currentPage()->accessibleName(), "Launcher");
    ASSERT_NE(window.currentPage()->findChild<PageTitleBar*>(), nullptr);
    EXPECT_EQ(window.currentPage()->findChild<PageTitleBar*>()->titleLabel()->text(), "Launcher");
    window.select(AppSection::dictionary);
    EXPECT_EQ(window.currentPage(), given);
    // Pages are built once.
    QWidget* launcher = nullptr;
    window.select(AppSection::commands);
    launcher = window.currentPage();
    window.select(AppSection::dictionary);
    window.select(AppSection::commands);
    EXPECT_EQ(window.currentPage(), launcher);
}

TEST_F(ShellWindowTest, theSidebarsCollapsedStateAndTheFrameOutliveTheWindow) {
    {
        MainWindow window(*container);
        EXPECT_FALSE(store.object(SettingsKeys::sidebarCollapsed).has_value());
        AppNotifications::defaultCenter().postSelectSection("Snippets");
        window.setSidebarCollapsed(true);
        EXPECT_EQ(window.selection(), AppSection::snippets);
        window.resize(900, 600);
        window.close();
    }
    EXPECT_EQ(settingsStoredBool(store, SettingsKeys::sidebarCollapsed), true);
    EXPECT_TRUE(settingsData(store, SettingsKeys::mainWindowFrame).has_value());
    MainWindow again(*container);
    EXPECT_TRUE(again.sidebarCollapsed());
    EXPECT_EQ(again.selection(), AppSection::dictation);
    EXPECT_EQ(again.size(), QSize(900, 600));
}

TEST_F(ShellWindowTest, theFooterOpensSettingsOnTheLastPaneAndSupport) {
    std::vector<std::string> opened;
    scenes.singleWindows["support"] = [&] {
        opened.push_back("support");
        return new QWidget;
    };
    scenes.setContainer(*container);
    navigation->select(SettingsSection::storage);
    MainWindow window(*container);
    window.settingsRow()->settingsButton()->click();
    ASSERT_NE(scenes.settingsWindow(), nullptr);
    EXPECT_EQ(scenes.settingsWindow()->selection(), SettingsSection::storage);
    window.settingsRow()->supportButton()->click();
    window.settingsRow()->supportButton()->click();
    EXPECT_EQ(opened, std::vector<std::string>{"support"});
    EXPECT_EQ(window.settingsRow()->supportButton()->accessibleName(), "Support and Feedback");
    EXPECT_EQ(window.settingsRow()->supportButton()->toolTip(), "Support & Feedback");
}

TEST_F(ShellWindowTest, settingsTabsAndTheNavigationFollowEachOther) {
    store.set(SettingsKeys::settingsLastPane, std::string("Privacy"));
    SettingsNavigation remembered(store);
    AppContainer withPanes(nullptr, *settings, store, remembered, *opener, *theme);
    bool storagePaneBuilt = false;
    withPanes.pages.settings[SettingsSection::storage] = [&](AppContainer&, QWidget* parent) {
        storagePaneBuilt = true;
        return new QLabel("storage pane", parent);
    };
    SettingsWindow window(withPanes);
    EXPECT_EQ(window.tab(SettingsSection::general)->text(), "General");
    EXPECT_EQ(window.tab(SettingsSection::permissions)->text(), "Permissions");
    EXPECT_EQ(window.selection(), SettingsSection::permissions);
    EXPECT_TRUE(window.tab(SettingsSection::permissions)->isChecked());
    EXPECT_EQ(window.panes()->size(), QSize(760, 460));
    EXPECT_FALSE(storagePaneBuilt);

    window.tab(SettingsSection::storage)->click();
    EXPECT_TRUE(window.tab(SettingsSection::storage)->isChecked());
    EXPECT_TRUE(storagePaneBuilt);
    EXPECT_EQ(remembered.selection(), SettingsSection::storage);
    EXPECT_EQ(settingsText(store, SettingsKeys::settingsLastPane), "Storage");

    // A pane's own action (Storage's "manage models").
    remembered.select(SettingsSection::models);
    EXPECT_EQ(window.selection(), SettingsSection::models);
    withPanes.openSettings(SettingsDestination::permissions);
    EXPECT_EQ(window.selection(), SettingsSection::permissions);
}

TEST_F(ShellWindowTest, theOpenerFindsTheMainWindowAgainAndReopensItOnceClosed) {
    scenes.setContainer(*container);
    opener->openMainWindow();
    QPointer<MainWindow> first = scenes.mainWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    first->showMinimized();
    opener->openMainWindow();
    EXPECT_EQ(scenes.mainWindow(), first.data());
    EXPECT_FALSE(first->isMinimized());

    first->close();
    settle();
    EXPECT_FALSE(first);
    opener->openMainWindow();
    settle();
    ASSERT_NE(scenes.mainWindow(), nullptr);
    EXPECT_TRUE(scenes.mainWindow()->isVisible());
    scenes.mainWindow()->close();
    settle();
}

TEST_F(ShellWindowTest, aMainWindowAskedForBeforeTheServicesOpensOnceTheyExist) {
    scenes.open("main");
    EXPECT_EQ(scenes.mainWindow(), nullptr);
    scenes.setContainer(*container);
    ASSERT_NE(scenes.mainWindow(), nullptr);
    scenes.mainWindow()->close();
    settle();
}

TEST_F(ShellWindowTest, screenshotsOfBothWindowsInBothSchemesAndThemes) {
    for (const auto themeSetting : {vell::AppTheme::orb, vell::AppTheme::classic}) {
        settings->theme = themeSetting;
        for (const bool dark : {false, true}) {
            showDark(dark);
            const std::string suffix =
                std::string(themeSetting == vell::AppTheme::orb ? "-orb" : "-classic") +
                (dark ? "-dark" : "-light");
            MainWindow main(*container);
            vellThemed(&main, *theme);
            main.resize(900, 560);
            main.show();
            settle();
            saveScreenshot(main, "main-window" + suffix);
            main.select(AppSection::commands);
            settle();
            saveScreenshot(main, "main-window-launcher" + suffix);
            SettingsWindow settingsWindow(*container);
            vellThemed(&settingsWindow, *theme);
            settingsWindow.show();
            settle();
            saveScreenshot(settingsWindow, "settings-window" + suffix);
            EXPECT_EQ(main.palette().color(QPalette::Window).lightness() < 128, dark);
        }
    }
}

} // namespace
} // namespace vell
