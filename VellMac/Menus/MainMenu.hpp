#pragma once

// The main window's menu bar, built by the application itself: the application menu, File,
// Edit (with Find and Speech), Format, View (one item per main-window section), Window and
// Help. Items that act on what has the keyboard focus go to the first widget, from the focus
// outwards to its window, that answers the item's method (a slot or invokable such as "undo()"
// or "performFindPanelAction(int)"), and are enabled while one does; the application's own
// items run the closures of `MenuActions`. Enabled states are worked out each time a menu
// opens; an action chosen by its shortcut checks its state again, so one that does not fit
// does nothing. Main thread.

#include <QObject>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QMenuBar;
class QMenu;

namespace vell {

// The application's side of the menus, supplied by the application when it installs them.
struct MenuActions {
    // The main workspace can be used (onboarding is complete).
    std::function<bool()> workspaceIsReady;
    // A new note may be made now (no dictation or meeting capture in a busy phase).
    std::function<bool()> canCreateNote;
    std::function<void()> newNoteAction;
    std::function<void()> showDiagnosticsAction;
    std::function<void()> showSupportAction;
    std::function<void()> showMainWindowAction;
    std::function<void()> showWelcomeTourAction;
    // Switches the main window to the section of that title ("Dictation", ...).
    std::function<void(const std::string& section)> selectSection;
    // Gives the main window's search field the focus.
    std::function<void()> focusSearch;
    // Shows the diagnostics event log in the file manager.
    std::function<void()> revealDiagnosticLog;
    std::function<void()> showSettings;
    std::function<void()> showAbout;
    // Hides the application's windows (it stays in the tray).
    std::function<void()> hideApplication;
    // The application's termination road.
    std::function<void()> quit;

    bool newNoteAllowed() const;
    bool sectionsAllowed() const;
};

namespace MainMenu {

// The main window's sections in order; each title is also the section's identifier.
const std::vector<std::string_view>& sectionTitles();

// Replaces everything in `bar` with the application's menus; the actions live as long as the
// menus do. Installing again replaces them.
void install(QMenuBar& bar, MenuActions actions);
// `bar` holds menus titled at least File, Edit, View, Window and Help.
bool isInstalled(const QMenuBar* bar);
// The actions the installed menus use; none before `install`.
const MenuActions* actions(const QMenuBar& bar);

// Invokes `method` ("undo()", "performFindPanelAction(int)") on the focus widget or the first
// of its ancestors that has it, else on the active window; `tag` is the one argument when the
// method takes one. False when nothing answered.
bool sendToFocus(const char* method, int tag = 0);
bool focusAnswers(const char* method);

} // namespace MainMenu
} // namespace vell
