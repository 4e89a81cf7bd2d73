#pragma once

// Installation of a build started from where it cannot stay: a packaged single-file build (an
// AppImage) run from a read-only mount, a temporary folder or the Downloads folder. Instead of
// the normal application a few dialogs offer to install it into the user's applications,
// compare with a copy already installed, start the installed copy and quit. Nothing of the
// normal application is made on this road. Main thread.

#include "VellMac/Install/AppInstallation.hpp"

#include <functional>
#include <optional>
#include <string>

namespace vell::install {

// Where this build runs from.
struct LaunchPlace {
    std::optional<std::filesystem::path> appImage; // $APPIMAGE: the packaged file itself
    std::vector<std::filesystem::path> temporaryFolders;
    std::optional<std::filesystem::path> downloadsFolder;
};

using EnvironmentReader = std::function<std::optional<std::string>(const char*)>;
// $APPIMAGE; "/tmp", "/var/tmp" and $TMPDIR; the Downloads folder of "user-dirs.dirs" in the
// configuration folder, else "~/Downloads". `files` reads the user-dirs file.
LaunchPlace launchPlaceFromEnvironment(const EnvironmentReader& environment,
                                       const InstallFileSystem& files);

// The packaged file to install, or none when the normal application should start: no packaged
// file, already the installed copy, or a place the user keeps programs in.
std::optional<std::filesystem::path> installationSource(const LaunchPlace& place,
                                                        const InstallFileSystem& files,
                                                        const InstallLocations& locations);

class InstallationDialogs {
public:
    virtual ~InstallationDialogs() = default;
    // One modal question: a title, its detail, the action button and "Quit"; true for the action.
    virtual bool ask(const std::string& title, const std::string& detail,
                     const std::string& action) = 0;
};

struct InstallationSystem {
    // This process.
    long pid = 0;
    // Brings an already running installed copy forward; false when none runs or it failed.
    std::function<bool(const std::filesystem::path& program)> activateRunningCopy;
    // Starts a process that outlives this one; throws when it cannot start.
    std::function<void(const RelaunchCommand&)> startDetached;
    // Shows a folder in the file manager.
    std::function<void(const std::filesystem::path&)> openFolder;
};

// The dialogs and their order. Every road ends with `run()` returning; the caller then quits.
class InstallationFlow {
public:
    InstallationFlow(InstallFileSystem& files, InstallationDialogs& dialogs,
                     InstallationSystem system, InstallLocations locations,
                     std::filesystem::path source, BuildVersion running,
                     std::string name = "Vell One");

    void run();

    // The texts, by name.
    std::string offerTitle() const;
    std::string offerDetail() const;
    std::string installedTitle() const;
    static std::string installedDetail();
    std::string manualTitle() const;
    std::string moveFailedDetail() const;
    std::string replaceDetail() const;
    std::string openFailedDetail() const;

private:
    void offerExistingInstallation();
    void openInstalled(const std::filesystem::path& program);
    void showManualInstallation(const std::string& detail);

    InstallFileSystem& files_;
    InstallationDialogs& dialogs_;
    InstallationSystem system_;
    InstallLocations locations_;
    AppInstallation installation_;
    std::filesystem::path source_;
    BuildVersion running_;
    std::string name_;
};

} // namespace vell::install
