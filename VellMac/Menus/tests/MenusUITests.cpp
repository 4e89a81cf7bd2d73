// The main window's menu bar and the tray item's menu as built widgets: which menus and items
// there are, their enabled states when a menu opens for each app-model state, where the items'
// actions go, and pictures of both in light and dark.

#include "VellMac/Menus/MainMenu.hpp"
#include "VellMac/Menus/StatusItemController.hpp"
#include "VellMac/Menus/StatusMenuReading.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace vell {
namespace {

bool widgetsAvailable() {
    static int argc = 1;
    static char name[] = "VellMacUITests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QApplication(argc, argv);
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    }
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

#define REQUIRE_WIDGETS()                                                                          \
    if (!widgetsAvailable())                                                                       \
    GTEST_SKIP() << "another test made a non-widget application object first"

QMenu* menuTitled(const QList<QAction*>& actions, const QString& title) {
    for (QAction* action : actions) {
        if (action->menu() && action->menu()->title() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

QAction* item(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions()) {
        out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return out;
}

void open(QMenu* menu) {
    emit menu->aboutToShow();
}

struct Calls {
    std::vector<std::string> log;
    bool ready = true;
    bool canCreate = true;
    MenuActions actions() {
        MenuActions a;
        a.workspaceIsReady = [this] { return ready; };
        a.canCreateNote = [this] { return canCreate; };
        a.newNoteAction = [this] { log.push_back("newNote"); };
        a.showDiagnosticsAction = [this] { log.push_back("diagnostics"); };
        a.showSupportAction = [this] { log.push_back("support"); };
        a.showMainWindowAction = [this] { log.push_back("mainWindow"); };
        a.showWelcomeTourAction = [this] { log.push_back("tour"); };
        a.selectSection = [this](const std::string& s) { log.push_back("section " + s); };
        a.focusSearch = [this] { log.push_back("focusSearch"); };
        a.revealDiagnosticLog = [this] { log.push_back("revealLog"); };
        a.showSettings = [this] { log.push_back("settings"); };
        a.quit = [this] { log.push_back("quit"); };
        return a;
    }
};

TEST(MainMenu, holdsTheApplicationsMenusAndIsRebuiltWhenOneGoesMissing) {
    REQUIRE_WIDGETS();
    QMenuBar bar;
    EXPECT_FALSE(MainMenu::isInstalled(&bar));
    EXPECT_FALSE(MainMenu::isInstalled(nullptr));
    Calls calls;
    MainMenu::install(bar, calls.actions());
    QStringList top;
    for (QAction* action : bar.actions()) {
        top << action->text();
    }
    EXPECT_EQ(top, (QStringList{"Vell One", "File", "Edit", "Format", "View", "Window", "Help"}));
    EXPECT_TRUE(MainMenu::isInstalled(&bar));
    QMenu* app = menuTitled(bar.actions(), "Vell One");
    EXPECT_EQ(titles(app).first(), "About Vell One");
    EXPECT_EQ(titles(app).last(), "Quit Vell One");
    EXPECT_EQ(titles(menuTitled(bar.actions(), "View")),
              (QStringList{"Dictation", "Notetaker", "Launcher", "Style", "Dictionary", "Snippets",
                           "-", "Toggle Sidebar"}));
    EXPECT_EQ(item(menuTitled(bar.actions(), "View"), "Launcher")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_3));

    bar.removeAction(menuTitled(bar.actions(), "Help")->menuAction());
    EXPECT_FALSE(MainMenu::isInstalled(&bar));
    MainMenu::install(bar, calls.actions());
    EXPECT_TRUE(MainMenu::isInstalled(&bar));
    EXPECT_EQ(bar.actions().size(), 7);
    EXPECT_TRUE(MainMenu::actions(bar));
}

TEST(MainMenu, newNoteAndSectionsFollowTheWorkspaceAtTheMomentTheyAreUsed) {
    REQUIRE_WIDGETS();
    const struct {
        const char* name;
        bool ready, canCreate;
        bool newNote, sections;
    } cases[] = {
        {"before onboarding", false, true, false, false},
        {"dictation or meeting busy", true, false, false, true},
        {"ready", true, true, true, true},
    };
    for (const auto& c : cases) {
        QMenuBar bar;
        Calls calls;
        calls.ready = c.ready;
        calls.canCreate = c.canCreate;
        MainMenu::install(bar, calls.actions());
        QMenu* file = menuTitled(bar.actions(), "File");
        QMenu* view = menuTitled(bar.actions(), "View");
        open(file);
        open(view);
        EXPECT_EQ(item(file, "New Note")->isEnabled(), c.newNote) << c.name;
        EXPECT_EQ(item(view, "Snippets")->isEnabled(), c.sections) << c.name;
        emit file->aboutToHide(); // shortcuts reach the action again, which checks for itself
        emit view->aboutToHide();
        item(file, "New Note")->trigger();
        item(view, "Launcher")->trigger();
        std::vector<std::string> expected;
        if (c.newNote) {
            expected.push_back("newNote");
        }
        if (c.sections) {
            expected.insert(expected.end(), {"mainWindow", "section Launcher"});
        }
        EXPECT_EQ(calls.log, expected) << c.name;
    }
}

TEST(MainMenu, helpItemsRunTheApplicationsActions) {
    REQUIRE_WIDGETS();
    QMenuBar bar;
    Calls calls;
    MainMenu::install(bar, calls.actions());
    QMenu* help = menuTitled(bar.actions(), "Help");
    for (QAction* action : help->actions()) {
        action->trigger();
    }
    item(menuTitled(bar.actions(), "Vell One"), "Settings…")->trigger();
    item(menuTitled(bar.actions(), "Vell One"), "Quit Vell One")->trigger();
    EXPECT_EQ(calls.log, (std::vector<std::string>{"support", "tour", "diagnostics", "revealLog",
                                                   "settings", "quit"}));
}

// A note editor answering the find items itself.
class NoteEditor final : public QLineEdit {
    Q_OBJECT
public:
    Q_INVOKABLE void performFindPanelAction(int tag) { tags.push_back(tag); }
    std::vector<int> tags;
};

TEST(MainMenu, findGoesToTheNoteEditorWithFocusElseToTheSearchField) {
    REQUIRE_WIDGETS();
    QMainWindow window;
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    auto* editor = new NoteEditor;
    auto* other = new QLineEdit;
    layout->addWidget(editor);
    layout->addWidget(other);
    window.setCentralWidget(body);
    Calls calls;
    MainMenu::install(*window.menuBar(), calls.actions());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QMenu* edit = menuTitled(window.menuBar()->actions(), "Edit");
    QMenu* find = menuTitled(edit->actions(), "Find");

    editor->setFocus();
    item(find, "Find…")->trigger();
    open(find);
    EXPECT_TRUE(item(find, "Find Next")->isEnabled());
    item(find, "Find Next")->trigger();
    EXPECT_EQ(editor->tags, (std::vector<int>{1, 2}));

    other->setFocus();
    other->setText("abc");
    item(find, "Find…")->trigger();
    EXPECT_EQ(calls.log, std::vector<std::string>{"focusSearch"});
    open(find);
    EXPECT_FALSE(item(find, "Find Next")->isEnabled());
    // Text widgets answer the editing items through their own slots.
    open(edit);
    EXPECT_TRUE(item(edit, "Select All")->isEnabled());
    EXPECT_FALSE(item(edit, "Paste and Match Style")->isEnabled());
    item(edit, "Select All")->trigger();
    EXPECT_EQ(other->selectedText(), "abc");
}

struct TrayFixture {
    TrayFixture() : listener(changes, HotkeyListenerStatus()), showIcon(changes, true) {
        state.hasCompletedOnboarding = true;
        state.hotkeyListenerStatus = HotkeyListenerStatus(HotkeyListenerStatus::Case::listening);
        StatusItemController::Actions actions;
        actions.beginHandsFreeDictation = [this] { log.push_back("begin"); };
        actions.stopAndProcess = [this] { log.push_back("stop"); };
        actions.copyTranscript = [this](const std::string& t) { log.push_back("copy " + t); };
        actions.toggleMeetingCapture = [this] { log.push_back("meeting"); };
        actions.toggleMeetingPause = [this] { log.push_back("pause"); };
        actions.openMainWindow = [this] { log.push_back("open"); };
        actions.openSettings = [this] { log.push_back("settings"); };
        actions.openSupport = [this] { log.push_back("support"); };
        actions.quit = [this] { log.push_back("quit"); };
        controller = std::make_unique<StatusItemController>([this] { return state; }, actions,
                                                            listener, showIcon);
    }
    ChangeAnnouncement changes;
    PublishedProperty<HotkeyListenerStatus> listener;
    PublishedProperty<bool> showIcon;
    StatusMenuState state;
    std::vector<std::string> log;
    std::unique_ptr<StatusItemController> controller;
};

TEST(StatusItemController, theMenuIsRebuiltFromTheStateEachTimeItOpens) {
    REQUIRE_WIDGETS();
    TrayFixture f;
    QMenu* menu = f.controller->menu();
    EXPECT_EQ(titles(menu), (QStringList{"Ready", "-", "Start Dictation", "Copy Latest Transcript",
                                         "Start Notetaking", "-", "Open Vell One", "Settings…",
                                         "Contact Support", "-", "Quit Vell One"}));
    f.state.phase = DictationPhase::recording();
    EXPECT_EQ(item(menu, "Start Dictation")->text(), "Start Dictation"); // not until it opens
    open(menu);
    EXPECT_EQ(menu->actions().first()->text(), "Listening…");
    ASSERT_TRUE(item(menu, "Finish Dictation"));
    EXPECT_FALSE(item(menu, "Start Notetaking")->isEnabled());
    item(menu, "Finish Dictation")->trigger();
    item(menu, "Open Vell One")->trigger();
    item(menu, "Quit Vell One")->trigger();
    EXPECT_EQ(f.log, (std::vector<std::string>{"stop", "open", "quit"}));
}

TEST(StatusItemController, actionsThatNoLongerFitDoNothing) {
    REQUIRE_WIDGETS();
    TrayFixture f;
    QMenu* menu = f.controller->menu();
    QAction* start = item(menu, "Start Dictation");
    QAction* meeting = item(menu, "Start Notetaking");
    // The state moves on while the menu shows the old one.
    f.state.hasCompletedOnboarding = false;
    start->trigger();
    meeting->trigger();
    f.state.hasCompletedOnboarding = true;
    f.state.phase = DictationPhase::arming();
    start->trigger();
    EXPECT_TRUE(f.log.empty());
    f.state.phase = DictationPhase::failed("x");
    start->trigger();
    EXPECT_EQ(f.log, std::vector<std::string>{"begin"});
}

TEST(StatusItemController, tooltipAndVisibilityFollowTheirValuesWithoutARebuild) {
    REQUIRE_WIDGETS();
    TrayFixture f;
    QAction* first = f.controller->menu()->actions().first();
    EXPECT_EQ(f.controller->trayIcon()->toolTip(), "Vell One — Starting…");
    f.listener = HotkeyListenerStatus::failed("grab refused");
    EXPECT_EQ(f.controller->trayIcon()->toolTip(), "Vell One — Listener failed");
    f.showIcon = false;
    EXPECT_FALSE(f.controller->trayIcon()->isVisible());
    f.showIcon = true;
    EXPECT_TRUE(f.controller->trayIcon()->isVisible());
    EXPECT_EQ(f.controller->menu()->actions().first(), first); // nothing was rebuilt
    EXPECT_FALSE(f.controller->trayIcon()->icon().isNull());
}

TEST(StatusMenuReading, theReadyLineNamesThePrimaryShortcut) {
    InMemorySettingsStore store;
    AppSettings settings(store);
    settings.pushToTalkShortcut = DictationShortcutBinding::function();
    const auto held = primaryShortcutSentence(settings);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->rfind("hold ", 0), 0u) << *held;
    settings.pushToTalkShortcut = DictationShortcutBinding::disabled();
    settings.recordingShortcut = DictationShortcutBinding::disabled();
    EXPECT_EQ(primaryShortcutSentence(settings), std::nullopt);
}

// Pictures for a person to look at: build/VellMac/screenshots/*.png.
void applyScheme(bool dark) {
    QPalette palette = QApplication::style()->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
        palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf5));
        palette.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
        palette.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf5));
        palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
        palette.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf5));
        palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
        palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x86));
        palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x86));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x86));
        palette.setColor(QPalette::Disabled, QPalette::Light, QColor(0x2b, 0x2b, 0x2e));
    }
    QApplication::setPalette(palette);
}

void save(QWidget& widget, const QString& name, bool fit = true) {
    QDir().mkpath("screenshots");
    if (fit) {
        widget.adjustSize();
    }
    widget.grab().save("screenshots/" + name + ".png");
}

TEST(MenusScreenshots, trayMenuAndMainMenuInLightAndDark) {
    REQUIRE_WIDGETS();
    for (const bool dark : {false, true}) {
        applyScheme(dark);
        const QString scheme = dark ? "dark" : "light";
        TrayFixture f;
        f.state.meetingPhase = MeetingCapturePhase::recording(Date{});
        f.state.recordingClockPaused = true;
        f.state.lastTranscript = "hello";
        f.controller->rebuildMenu();
        save(*f.controller->menu(), "tray-menu-recording-" + scheme);
        f.controller->trayIcon()->icon().pixmap(36, 36).save("screenshots/tray-icon-" + scheme +
                                                             ".png");

        QMainWindow window;
        Calls calls;
        calls.ready = false;
        MainMenu::install(*window.menuBar(), calls.actions());
        window.setCentralWidget(new QWidget);
        window.resize(640, 80);
        save(window, "main-menu-bar-" + scheme, false);
        QMenu* view = menuTitled(window.menuBar()->actions(), "View");
        open(view);
        save(*view, "main-menu-view-before-onboarding-" + scheme);
        QMenu* edit = menuTitled(window.menuBar()->actions(), "Edit");
        open(edit);
        save(*edit, "main-menu-edit-" + scheme);
    }
    applyScheme(false);
    EXPECT_TRUE(QFile::exists("screenshots/tray-menu-recording-dark.png"));
}

} // namespace
} // namespace vell

#include "MenusUITests.moc"
