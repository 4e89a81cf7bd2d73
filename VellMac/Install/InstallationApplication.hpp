#pragma once

// The installer road of the program entry: called before anything else of the application is
// made. When this build runs from a download, a temporary folder or a read-only mount, it shows
// the installation dialogs (with an application object of its own when none exists yet),
// starts the installed copy, and returns true: the program then exits. Otherwise it returns
// false at once and the normal application starts. Main thread.

#include "VellMac/Install/DiskImageInstallation.hpp"

class QMessageBox;
class QPushButton;

namespace vell::install {

// Modal message boxes: the title, its detail, the action button and "Quit".
class MessageBoxInstallationDialogs final : public InstallationDialogs {
public:
    bool ask(const std::string& title, const std::string& detail,
             const std::string& action) override;
    // Sets up `box` for one question; returns the action button.
    static QPushButton* prepare(QMessageBox& box, const std::string& title,
                                const std::string& detail, const std::string& action);
};

// This desktop's side: a running copy is found through /proc and handed the activation by
// starting it again (the running instance takes over); processes start detached with only the
// given environment; folders open in the file manager.
InstallationSystem desktopInstallationSystem();

// Starts `command` detached, with only its own environment and the null device for its
// standard streams; throws when it cannot start.
void startDetached(const RelaunchCommand& command);

// Starts this program again once this process has gone (the packaged file when there is one);
// false when that could not be started.
bool relaunchThisProgram();

// `running` is this build's identifier and version.
bool runInstallationIfNeeded(int& argc, char** argv, const BuildVersion& running);

} // namespace vell::install
