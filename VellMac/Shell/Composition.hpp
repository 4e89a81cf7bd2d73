#pragma once

// The composition root of the application: fills the shell's integrations with the real pages,
// panes, windows and controllers the feature areas build, over the services the launch made
// (the app model and its neighbours in `AppContainer::live`). Main thread.

namespace vell {

class AppDelegate;
class MainExecutor;
struct ShellIntegrations;

// Every group below, in the shell's start-up order, into the delegate's integrations.
void composeApplication(AppDelegate& delegate, MainExecutor& main);

// The main window's Dictation, Style, Dictionary and Snippets pages.
void composeMainPages(ShellIntegrations& integrations, MainExecutor& main);
// The settings window's General, Shortcuts, Dictation, Models, Storage and Permissions panes.
void composeSettingsPanes(ShellIntegrations& integrations, MainExecutor& main);
// The onboarding window and the Diagnostics window.
void composeWindows(ShellIntegrations& integrations, MainExecutor& main);
// The global shortcuts and the floating panel, over one connection to the X server's keys.
void composeHotkeysAndPanel(ShellIntegrations& integrations, MainExecutor& main);
// Crash reporting bound to the sharing choice, the tray item and the app model's quit.
void composeTrayAndCrashReporting(AppDelegate& delegate);
// The main window's menus.
void composeMainMenu(AppDelegate& delegate);

} // namespace vell
