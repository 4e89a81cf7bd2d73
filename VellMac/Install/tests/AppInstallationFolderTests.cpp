// The installation over real folders: the copy lands whole and executable with its desktop
// entry, nothing is overwritten, a refused copy never reaches its place, and the relaunch
// script starts the installed program once the old process is gone.

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMac/Install/AppInstallation.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vell::install {
namespace {

namespace fs = std::filesystem;

struct Folders {
    Folders() { files::writeAtomically(source, "#!/bin/sh\necho packaged\n", 0755); }
    std::vector<fs::path> leftovers() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(locations.programFolder)) {
            if (entry.path().filename().string().rfind(".vell-install.", 0) == 0) {
                out.push_back(entry.path());
            }
        }
        return out;
    }
    vell::testing::TemporaryFolder root;
    fs::path source = root.path() / "Vell_One.AppImage";
    InstallLocations locations = InstallLocations::forHome(root.path() / "home");
    std::unique_ptr<InstallFileSystem> system = makePosixInstallFileSystem();
    AppInstallation installation{*system, locations};
    BuildVersion version{"com.korvane.vell.mac", "1.2", "41"};
};

TEST(AppInstallationFolders, theCopyLandsWholeAndExecutableWithItsEntry) {
    Folders f;
    const fs::path installed = f.installation.copy(f.source, "Vell One", f.version);
    EXPECT_EQ(installed, f.locations.program());
    EXPECT_EQ(files::readWholeFile(installed), "#!/bin/sh\necho packaged\n");
    EXPECT_EQ(::access(installed.c_str(), X_OK), 0);
    EXPECT_EQ(versionFromDesktopEntry(files::readWholeFile(f.locations.desktopEntry())), f.version);
    EXPECT_TRUE(f.leftovers().empty());
}

TEST(AppInstallationFolders, nothingIsEverOverwritten) {
    Folders f;
    fs::create_directories(f.locations.programFolder);
    files::writeAtomically(f.locations.program(), "mine", 0755);
    try {
        f.installation.copy(f.source, "Vell One", f.version);
        FAIL();
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
    }
    EXPECT_EQ(files::readWholeFile(f.locations.program()), "mine");
    EXPECT_FALSE(fs::exists(f.locations.desktopEntry()));
}

TEST(AppInstallationFolders, aRefusedCopyNeverReachesItsPlace) {
    Folders f;
    int checks = 0;
    EXPECT_THROW(f.installation.copy(f.source, "Vell One", f.version,
                                     [&](const fs::path& candidate, const fs::path&) {
                                         if (++checks == 2) { // the fresh copy
                                             throw std::runtime_error("differs");
                                         }
                                         EXPECT_EQ(candidate, f.source);
                                     }),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(f.locations.program()));
    EXPECT_TRUE(f.leftovers().empty());
}

TEST(AppInstallationFolders, aLinkOrAPlainFileIsNotTakenForTheProgram) {
    Folders f;
    fs::create_symlink(f.source, f.root.path() / "link");
    EXPECT_THROW(f.installation.validateInstalled(f.root.path() / "link"), fs::filesystem_error);
    files::writeAtomically(f.root.path() / "plain", "x", 0644);
    EXPECT_THROW(f.installation.validateInstalled(f.root.path() / "plain"), fs::filesystem_error);
    EXPECT_NO_THROW(f.installation.validateInstalled(f.source));
}

int runToEnd(const RelaunchCommand& command) {
    std::vector<std::string> args{command.executable.string()};
    args.insert(args.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = command.environment;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AppInstallationFolders, theRelaunchStartsTheProgramOnceTheOldProcessIsGone) {
    Folders f;
    const fs::path marker = f.root.path() / "started";
    const fs::path program = f.root.path() / "installed program";
    files::writeAtomically(program, "#!/bin/sh\necho started > '" + marker.string() + "'\n", 0755);
    // A process that has ended and been reaped: its identifier names nothing now.
    pid_t gone = 0;
    char truePath[] = "/bin/true";
    char* trueArgs[] = {truePath, nullptr};
    ASSERT_EQ(::posix_spawn(&gone, truePath, nullptr, nullptr, trueArgs, environ), 0);
    ::waitpid(gone, nullptr, 0);
    EXPECT_EQ(runToEnd(relaunchCommand(gone, program)), 0);
    EXPECT_EQ(files::readWholeFile(marker), "started\n");
}

} // namespace
} // namespace vell::install
