#include "VellMac/Install/InstallationApplication.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace vell::install {

namespace fs = std::filesystem;

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void startDetached(const RelaunchCommand& command) {
    QProcess process;
    process.setProgram(QString::fromStdString(command.executable.string()));
    QStringList arguments;
    for (const auto& argument : command.arguments) {
        arguments << qs(argument);
    }
    process.setArguments(arguments);
    QProcessEnvironment environment;
    for (const auto& entry : command.environment) {
        const auto equals = entry.find('=');
        environment.insert(qs(entry.substr(0, equals)), qs(entry.substr(equals + 1)));
    }
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        throw std::system_error(std::make_error_code(std::errc::no_such_process),
                                "The installed copy could not be started");
    }
}

namespace {

// Another process whose program is `program` (links resolved on both sides).
bool isRunning(const fs::path& program) {
    std::error_code error;
    const fs::path wanted = fs::weakly_canonical(program, error);
    if (error) {
        return false;
    }
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos ||
            name == self) {
            continue;
        }
        std::error_code ignored;
        if (fs::read_symlink(entry.path() / "exe", ignored) == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace

QPushButton* MessageBoxInstallationDialogs::prepare(QMessageBox& box, const std::string& title,
                                                    const std::string& detail,
                                                    const std::string& action) {
    box.setIcon(QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Vell One"));
    box.setText(qs(title));
    box.setInformativeText(qs(detail));
    QPushButton* yes = box.addButton(qs(action), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Quit"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    return yes;
}

bool MessageBoxInstallationDialogs::ask(const std::string& title, const std::string& detail,
                                        const std::string& action) {
    QMessageBox box;
    QPushButton* yes = prepare(box, title, detail, action);
    box.exec();
    return box.clickedButton() == yes;
}

InstallationSystem desktopInstallationSystem() {
    InstallationSystem system;
    system.pid = ::getpid();
    system.activateRunningCopy = [](const fs::path& program) {
        if (!isRunning(program)) {
            return false;
        }
        // A second start hands its activation to the running instance and ends.
        try {
            startDetached(RelaunchCommand{program, {}, {"PATH=/usr/bin:/bin:/usr/sbin:/sbin"}});
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    system.startDetached = startDetached;
    system.openFolder = [](const fs::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    return system;
}

bool relaunchThisProgram() {
    fs::path program;
    if (const char* image = std::getenv("APPIMAGE"); image && *image == '/') {
        program = image;
    } else {
        std::error_code error;
        program = fs::read_symlink("/proc/self/exe", error);
        if (error) {
            return false;
        }
    }
    try {
        startDetached(relaunchCommand(::getpid(), program));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool runInstallationIfNeeded(int& argc, char** argv, const BuildVersion& running) {
    const auto files = makePosixInstallFileSystem();
    const EnvironmentReader environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto home = environment("HOME");
    if (!home || home->empty() || home->front() != '/') {
        return false;
    }
    const InstallLocations locations = InstallLocations::forHome(*home);
    const auto source =
        installationSource(launchPlaceFromEnvironment(environment, *files), *files, locations);
    if (!source) {
        return false;
    }
    std::unique_ptr<QApplication> application;
    if (!QApplication::instance()) {
        application = std::make_unique<QApplication>(argc, argv);
    }
    MessageBoxInstallationDialogs dialogs;
    InstallationFlow(*files, dialogs, desktopInstallationSystem(), locations, *source, running)
        .run();
    return true;
}

} // namespace vell::install
