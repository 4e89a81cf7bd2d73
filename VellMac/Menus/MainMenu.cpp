#include "VellMac/Menus/MainMenu.hpp"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QWidget>

namespace vell {

bool MenuActions::newNoteAllowed() const {
    return workspaceIsReady && workspaceIsReady() && canCreateNote && canCreateNote();
}

bool MenuActions::sectionsAllowed() const {
    return workspaceIsReady && workspaceIsReady();
}

namespace MainMenu {

namespace {

class ActionsHolder final : public QObject {
public:
    ActionsHolder(QObject* parent, MenuActions actions)
        : QObject(parent), actions(std::move(actions)) {}
    MenuActions actions;
};

// The widget that answers `method`, from the focus outwards, then the active window.
QObject* responder(const char* method) {
    const QByteArray signature = QMetaObject::normalizedSignature(method);
    auto answers = [&](QObject* object) {
        return object && object->metaObject()->indexOfMethod(signature.constData()) >= 0;
    };
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (answers(w)) {
            return w;
        }
    }
    QWidget* window = QApplication::activeWindow();
    return answers(window) ? window : nullptr;
}

bool isTextWidget(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

// One item: its title, shortcut and what it does; `enabled` is asked when its menu opens.
struct Item {
    QString title;
    QKeySequence key;
    std::function<void()> run;
    std::function<bool()> enabled;
};

Item focusItem(const QString& title, const QKeySequence& key, const char* method, int tag = 0) {
    return Item{title, key, [method, tag] { sendToFocus(method, tag); },
                [method] { return focusAnswers(method); }};
}

void addItems(QMenu* menu, const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setShortcut(item.key);
        QObject::connect(action, &QAction::triggered, action, [run = item.run] {
            if (run) {
                run();
            }
        });
        if (item.enabled) {
            // Worked out on opening; between openings every item stays reachable by its
            // shortcut, and the action itself checks again.
            QObject::connect(menu, &QMenu::aboutToShow, action,
                             [action, enabled = item.enabled] { action->setEnabled(enabled()); });
            QObject::connect(menu, &QMenu::aboutToHide, action,
                             [action] { action->setEnabled(true); });
        }
    }
}

QMenu* addMenu(QMenuBar& bar, const QString& title, const std::vector<Item>& items) {
    QMenu* menu = bar.addMenu(title);
    addItems(menu, items);
    return menu;
}

const Item separator{};

} // namespace

const std::vector<std::string_view>& sectionTitles() {
    static const std::vector<std::string_view> titles{"Dictation", "Notetaker",  "Launcher",
                                                      "Style",     "Dictionary", "Snippets"};
    return titles;
}

bool sendToFocus(const char* method, int tag) {
    QObject* target = responder(method);
    if (!target) {
        return false;
    }
    const QByteArray signature = QMetaObject::normalizedSignature(method);
    const QMetaMethod meta =
        target->metaObject()->method(target->metaObject()->indexOfMethod(signature.constData()));
    return meta.parameterCount() == 1 ? meta.invoke(target, Qt::DirectConnection, Q_ARG(int, tag))
                                      : meta.invoke(target, Qt::DirectConnection);
}

bool focusAnswers(const char* method) {
    return responder(method) != nullptr;
}

// Plain QObject lookups: the holder has no meta-object of its own for qobject_cast.
static ActionsHolder* holderOf(const QMenuBar& bar) {
    for (QObject* child : bar.children()) {
        if (auto* holder = dynamic_cast<ActionsHolder*>(child)) {
            return holder;
        }
    }
    return nullptr;
}

const MenuActions* actions(const QMenuBar& bar) {
    auto* holder = holderOf(bar);
    return holder ? &holder->actions : nullptr;
}

bool isInstalled(const QMenuBar* bar) {
    if (!bar) {
        return false;
    }
    QSet<QString> titles;
    for (QAction* action : bar->actions()) {
        if (action->menu()) {
            titles.insert(action->menu()->title());
        }
    }
    for (const char* required : {"File", "Edit", "View", "Window", "Help"}) {
        if (!titles.contains(QString::fromLatin1(required))) {
            return false;
        }
    }
    return true;
}

void install(QMenuBar& bar, MenuActions menuActions) {
    // The old menus go with their shortcuts before the old actions do.
    for (QAction* action : bar.actions()) {
        if (QMenu* menu = action->menu(); menu && menu->parent() == &bar) {
            delete menu;
        }
    }
    bar.clear();
    delete holderOf(bar);
    auto* holder = new ActionsHolder(&bar, std::move(menuActions));
    const MenuActions* a = &holder->actions;
    auto call = [](const std::function<void()>& f) {
        return [&f] {
            if (f) {
                f();
            }
        };
    };
    const QKeySequence none;
    using K = QKeySequence;

    addMenu(
        bar, QStringLiteral("Vell One"),
        {{QStringLiteral("About Vell One"), none, call(a->showAbout), {}},
         separator,
         {QStringLiteral("Settings…"), K(Qt::CTRL | Qt::Key_Comma), call(a->showSettings), {}},
         separator,
         {QStringLiteral("Hide Vell One"), K(Qt::CTRL | Qt::Key_H), call(a->hideApplication), {}},
         separator,
         {QStringLiteral("Quit Vell One"), K(Qt::CTRL | Qt::Key_Q), call(a->quit), {}}});

    addMenu(bar, QStringLiteral("File"),
            {{QStringLiteral("New Note"), K(Qt::CTRL | Qt::Key_N),
              [a] {
                  if (a->newNoteAllowed() && a->newNoteAction) {
                      a->newNoteAction();
                  }
              },
              [a] { return a->newNoteAllowed(); }},
             separator,
             {QStringLiteral("Close"), K(Qt::CTRL | Qt::Key_W),
              [] {
                  if (QWidget* window = QApplication::activeWindow()) {
                      window->close();
                  }
              },
              [] { return QApplication::activeWindow() != nullptr; }}});

    QMenu* edit =
        addMenu(bar, QStringLiteral("Edit"),
                {focusItem(QStringLiteral("Undo"), K(Qt::CTRL | Qt::Key_Z), "undo()"),
                 focusItem(QStringLiteral("Redo"), K(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo()"),
                 separator,
                 focusItem(QStringLiteral("Cut"), K(Qt::CTRL | Qt::Key_X), "cut()"),
                 focusItem(QStringLiteral("Copy"), K(Qt::CTRL | Qt::Key_C), "copy()"),
                 focusItem(QStringLiteral("Paste"), K(Qt::CTRL | Qt::Key_V), "paste()"),
                 focusItem(QStringLiteral("Paste and Match Style"),
                           K(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_V), "pasteAsPlainText()"),
                 {QStringLiteral("Delete"), none,
                  [] {
                      if (QWidget* focus = QApplication::focusWidget(); isTextWidget(focus)) {
                          QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                          QApplication::sendEvent(focus, &press);
                      }
                  },
                  [] { return isTextWidget(QApplication::focusWidget()); }},
                 focusItem(QStringLiteral("Select All"), K(Qt::CTRL | Qt::Key_A), "selectAll()"),
                 separator});
    QMenu* find = edit->addMenu(QStringLiteral("Find"));
    addItems(find, {{QStringLiteral("Find…"),
                     K(Qt::CTRL | Qt::Key_F),
                     [a] {
                         // A note editor opens its own find bar; anywhere else the search field.
                         if (!sendToFocus("performFindPanelAction(int)", 1) && a->focusSearch) {
                             a->focusSearch();
                         }
                     },
                     {}},
                    focusItem(QStringLiteral("Find Next"), K(Qt::CTRL | Qt::Key_G),
                              "performFindPanelAction(int)", 2),
                    focusItem(QStringLiteral("Find Previous"), K(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
                              "performFindPanelAction(int)", 3),
                    focusItem(QStringLiteral("Use Selection for Find"), K(Qt::CTRL | Qt::Key_E),
                              "performFindPanelAction(int)", 7)});
    edit->addSeparator();
    QMenu* speech = edit->addMenu(QStringLiteral("Speech"));
    addItems(speech, {focusItem(QStringLiteral("Start Speaking"), none, "startSpeaking()"),
                      focusItem(QStringLiteral("Stop Speaking"), none, "stopSpeaking()")});

    addMenu(bar, QStringLiteral("Format"),
            {focusItem(QStringLiteral("Bold"), K(Qt::CTRL | Qt::Key_B), "addFontTrait(int)", 2),
             focusItem(QStringLiteral("Italic"), K(Qt::CTRL | Qt::Key_I), "addFontTrait(int)", 1),
             separator, focusItem(QStringLiteral("List…"), none, "orderFrontListPanel()")});

    std::vector<Item> view;
    int position = 0;
    for (const std::string_view title : sectionTitles()) {
        const std::string section(title);
        view.push_back({QString::fromStdString(section),
                        K(Qt::CTRL | Qt::Key(Qt::Key_1 + position++)),
                        [a, section] {
                            if (!a->sectionsAllowed()) {
                                return;
                            }
                            if (a->showMainWindowAction) {
                                a->showMainWindowAction();
                            }
                            if (a->selectSection) {
                                a->selectSection(section);
                            }
                        },
                        [a] { return a->sectionsAllowed(); }});
    }
    view.push_back(separator);
    view.push_back(focusItem(QStringLiteral("Toggle Sidebar"), K(Qt::CTRL | Qt::ALT | Qt::Key_S),
                             "toggleSidebar()"));
    addMenu(bar, QStringLiteral("View"), view);

    addMenu(bar, QStringLiteral("Window"),
            {{QStringLiteral("Minimize"), K(Qt::CTRL | Qt::Key_M),
              [] {
                  if (QWidget* window = QApplication::activeWindow()) {
                      window->showMinimized();
                  }
              },
              [] { return QApplication::activeWindow() != nullptr; }},
             {QStringLiteral("Zoom"), none,
              [] {
                  if (QWidget* window = QApplication::activeWindow()) {
                      window->isMaximized() ? window->showNormal() : window->showMaximized();
                  }
              },
              [] { return QApplication::activeWindow() != nullptr; }},
             separator,
             {QStringLiteral("Bring All to Front"),
              none,
              [] {
                  for (QWidget* window : QApplication::topLevelWidgets()) {
                      if (window->isVisible() && !window->isMinimized()) {
                          window->raise();
                      }
                  }
              },
              {}}});

    addMenu(bar, QStringLiteral("Help"),
            {{QStringLiteral("Support & Feedback…"), none, call(a->showSupportAction), {}},
             separator,
             {QStringLiteral("Welcome Tour…"), none, call(a->showWelcomeTourAction), {}},
             separator,
             {QStringLiteral("Diagnostics…"), none, call(a->showDiagnosticsAction), {}},
             {QStringLiteral("Show Diagnostic Log in File Manager"),
              none,
              call(a->revealDiagnosticLog),
              {}}});
}

} // namespace MainMenu
} // namespace vell
