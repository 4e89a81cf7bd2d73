// Installing a build run from a download or a read-only mount: when the installer runs
// instead of the application, the dialogs and what each answer does, over files in memory.

#include "FakeInstallFileSystem.hpp"
#include "VellMac/Install/DiskImageInstallation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace vell::install {
namespace {

namespace fs = std::filesystem;
using testing::FakeInstallFileSystem;

const InstallLocations locations = InstallLocations::forHome("/home/ada");
const BuildVersion running{"com.korvane.vell.mac", "1.2", "41"};

TEST(InstallationSource, onlyAPackagedFileRunFromWhereItCannotStay) {
    const struct {
        const char* name;
        std::optional<fs::path> image;
        bool present;
        bool readOnly;
        bool installs;
    } cases[] = {
        {"no packaged file (a build folder)", std::nullopt, false, false, false},
        {"downloads", "/home/ada/Downloads/Vell_One-1.2.AppImage", true, false, true},
        {"temporary folder", "/tmp/x/Vell.AppImage", true, false, true},
        {"TMPDIR", "/scratch/t/Vell.AppImage", true, false, true},
        {"read-only mount", "/media/usb/Vell.AppImage", true, true, true},
        {"a folder the user keeps programs in", "/home/ada/Applications/Vell.AppImage", true, false,
         false},
        {"the installed copy itself", "/home/ada/.local/bin/vell-one", true, false, false},
        {"a similar folder name is not the folder", "/home/ada/Downloads2/Vell.AppImage", true,
         false, false},
        {"a packaged file that is not there", "/tmp/gone.AppImage", false, false, false},
    };
    for (const auto& c : cases) {
        FakeInstallFileSystem files;
        if (c.present) {
            files.entries[*c.image] = {};
        }
        if (c.readOnly) {
            files.readOnlyMounts.insert("/media/usb");
        }
        const LaunchPlace place{
            c.image, {"/tmp", "/var/tmp", "/scratch/t"}, fs::path("/home/ada/Downloads")};
        EXPECT_EQ(installationSource(place, files, locations).has_value(), c.installs) << c.name;
    }
}

TEST(InstallationSource, theDownloadsFolderComesFromTheUserDirsFile) {
    const struct {
        const char* userDirs;
        fs::path downloads;
    } cases[] = {
        {nullptr, "/home/ada/Downloads"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n", "/home/ada/Téléchargements"},
        {"XDG_DOWNLOAD_DIR=\"/data/dl\"\n", "/data/dl"},
        {"XDG_DOWNLOAD_DIR=relative\n", "/home/ada/Downloads"},
    };
    for (const auto& c : cases) {
        FakeInstallFileSystem files;
        if (c.userDirs) {
            files.entries["/home/ada/.config/user-dirs.dirs"] = {FileKind::regular, c.userDirs};
        }
        std::map<std::string, std::string> env{{"HOME", "/home/ada"}, {"TMPDIR", "/scratch"}};
        const auto place = launchPlaceFromEnvironment(
            [&](const char* name) -> std::optional<std::string> {
                auto it = env.find(name);
                return it == env.end() ? std::nullopt : std::optional(it->second);
            },
            files);
        EXPECT_EQ(place.downloadsFolder, c.downloads);
        EXPECT_EQ(place.appImage, std::nullopt);
        EXPECT_EQ(place.temporaryFolders.back(), fs::path("/scratch"));
    }
}

TEST(InstalledCopy, versionsCompareNumericallyThenByBuild) {
    const struct {
        BuildVersion installed;
        bool current;
    } cases[] = {
        {{"com.korvane.vell.mac", "1.2", "40"}, false}, // same version, older build
        {{"com.korvane.vell.mac", "1.2", "41"}, true},
        {{"com.korvane.vell.mac", "1.2", "100"}, true},
        {{"com.korvane.vell.mac", "1.10", "1"}, true}, // 1.10 is newer than 1.2
        {{"com.korvane.vell.mac", "1.1", "99"}, false},
        {{"com.other.app", "9.0", "99"}, false},
        {{"com.korvane.vell.mac", "", "41"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(installedCopyIsCurrent(c.installed, running), c.current)
            << c.installed.shortVersion << " (" << c.installed.build << ")";
    }
    EXPECT_GT(compareNumerically("1.10", "1.9"), 0);
    EXPECT_EQ(compareNumerically("1.02", "1.2"), 0);
    EXPECT_LT(compareNumerically("1.2", "1.2.1"), 0);
}

TEST(InstalledCopy, theDesktopEntryCarriesTheVersionBack) {
    const auto text = desktopEntryText("/home/ada/.local/bin/vell-one", "Vell One", running);
    EXPECT_NE(text.find("Exec=\"/home/ada/.local/bin/vell-one\" %u\n"), std::string::npos);
    EXPECT_NE(text.find("MimeType=x-scheme-handler/vell;\n"), std::string::npos);
    EXPECT_EQ(versionFromDesktopEntry(text), running);
    EXPECT_EQ(versionFromDesktopEntry("[Desktop Entry]\nX-Vell-Version=1\n"), std::nullopt);
    EXPECT_EQ(versionFromDesktopEntry("[Other]\nX-Vell-Identifier=a\nX-Vell-Version=1\n"
                                      "X-Vell-Build=2\n"),
              std::nullopt);
    // A path with characters the Exec key reserves stays one argument.
    EXPECT_NE(
        desktopEntryText("/a \"b\"/$c", "V", running).find("Exec=\"/a \\\\\"b\\\\\"/\\\\$c\""),
        std::string::npos);
}

// The installer over files in memory and scripted answers.
struct Journey {
    Journey() { files.entries[source] = {FileKind::regular, "the program", true}; }
    void installCopy(BuildVersion version, FileKind kind = FileKind::regular) {
        files.entries[locations.program()] = {kind, "older program", true};
        files.entries[locations.desktopEntry()] = {
            FileKind::regular, desktopEntryText(locations.program(), "Vell One", version), false};
    }
    void run() {
        struct Dialogs : InstallationDialogs {
            Journey& j;
            explicit Dialogs(Journey& journey) : j(journey) {}
            bool ask(const std::string& title, const std::string& detail,
                     const std::string& action) override {
                j.asked.push_back({title, detail, action});
                const bool yes = j.answers.empty() ? false : j.answers.front();
                if (!j.answers.empty()) {
                    j.answers.erase(j.answers.begin());
                }
                return yes;
            }
        } dialogs(*this);
        InstallationSystem system{4242,
                                  [this](const fs::path& program) {
                                      activated.push_back(program);
                                      return copyIsRunning;
                                  },
                                  [this](const RelaunchCommand& command) {
                                      if (startFails) {
                                          throw std::runtime_error("no shell");
                                      }
                                      started.push_back(command);
                                  },
                                  [this](const fs::path& folder) { opened.push_back(folder); }};
        InstallationFlow flow(files, dialogs, system, locations, source, running);
        flow.run();
        moveFailed = flow.moveFailedDetail();
        replace = flow.replaceDetail();
        openFailed = flow.openFailedDetail();
    }
    struct Asked {
        std::string title, detail, action;
    };
    std::vector<std::string> actions() const {
        std::vector<std::string> out;
        for (const auto& a : asked) {
            out.push_back(a.action);
        }
        return out;
    }

    const fs::path source = "/home/ada/Downloads/Vell_One.AppImage";
    FakeInstallFileSystem files;
    std::vector<bool> answers;
    std::vector<Asked> asked;
    std::vector<fs::path> activated, opened;
    std::vector<RelaunchCommand> started;
    bool copyIsRunning = false;
    bool startFails = false;
    std::string moveFailed, replace, openFailed;
};

TEST(InstallationFlow, movingInstallsTheProgramAndItsEntryThenStartsIt) {
    Journey j;
    j.answers = {true};
    j.run();
    ASSERT_EQ(j.actions(), std::vector<std::string>{"Move to Applications"});
    EXPECT_EQ(j.asked[0].title, "Move Vell One to Applications?");
    EXPECT_EQ(j.files.entries.at(locations.program()).contents, "the program");
    EXPECT_EQ(versionFromDesktopEntry(*j.files.readText(locations.desktopEntry())), running);
    EXPECT_FALSE(j.files.holdsTemporaryFolder());
    ASSERT_EQ(j.started.size(), 1u);
    EXPECT_EQ(j.started[0].arguments.at(3), "4242");
    EXPECT_EQ(j.started[0].arguments.at(4), locations.program().string());
}

TEST(InstallationFlow, quittingTheOfferChangesNothing) {
    Journey j;
    j.run();
    EXPECT_EQ(j.actions(), std::vector<std::string>{"Move to Applications"});
    EXPECT_FALSE(j.files.kind(locations.program()));
    EXPECT_TRUE(j.started.empty());
}

TEST(InstallationFlow, aFailedMoveLeavesNothingBehindAndExplainsTheManualWay) {
    const struct {
        const char* name;
        std::function<void(FakeInstallFileSystem&)> plant;
    } cases[] = {
        {"copy fails", [](auto& f) { f.failCopy = std::errc::no_space_on_device; }},
        {"no temporary folder",
         [](auto& f) { f.failMakeTemporary = std::errc::read_only_file_system; }},
        {"copy differs", [](auto& f) { f.corruptCopy = true; }},
        {"something appeared meanwhile", [](auto& f) { f.failMove = std::errc::file_exists; }},
    };
    for (const auto& c : cases) {
        Journey j;
        c.plant(j.files);
        j.answers = {true, true};
        j.run();
        EXPECT_EQ(j.actions(),
                  (std::vector<std::string>{"Move to Applications", "Open Applications"}))
            << c.name;
        EXPECT_EQ(j.asked.back().detail, j.moveFailed) << c.name;
        EXPECT_FALSE(j.files.kind(locations.program())) << c.name;
        EXPECT_FALSE(j.files.holdsTemporaryFolder()) << c.name;
        EXPECT_EQ(j.opened, std::vector<fs::path>{locations.programFolder}) << c.name;
        EXPECT_TRUE(j.started.empty()) << c.name;
    }
}

TEST(InstallationFlow, anExistingCopyIsOpenedOnlyWhenCurrentAndAProgram) {
    const struct {
        const char* name;
        BuildVersion installed;
        FileKind kind;
        bool offersOpen;
    } cases[] = {
        {"same version and build", running, FileKind::regular, true},
        {"newer", {"com.korvane.vell.mac", "1.10", "1"}, FileKind::regular, true},
        {"older build", {"com.korvane.vell.mac", "1.2", "40"}, FileKind::regular, false},
        {"another application", {"com.other", "9", "9"}, FileKind::regular, false},
        {"a link at the destination", running, FileKind::symbolicLink, false},
    };
    for (const auto& c : cases) {
        Journey j;
        j.installCopy(c.installed, c.kind);
        j.answers = {true};
        j.run();
        ASSERT_EQ(j.asked.size(), 1u) << c.name;
        if (c.offersOpen) {
            EXPECT_EQ(j.asked[0].title, "Vell One is already installed") << c.name;
            EXPECT_EQ(j.asked[0].action, "Open Installed App") << c.name;
            EXPECT_EQ(j.started.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(j.asked[0].title, "Install Vell One in Applications") << c.name;
            EXPECT_EQ(j.asked[0].detail, j.replace) << c.name;
            EXPECT_TRUE(j.started.empty()) << c.name;
        }
        // Never overwritten.
        EXPECT_EQ(j.files.entries.at(locations.program()).contents, "older program") << c.name;
    }
}

TEST(InstallationFlow, aRunningInstalledCopyIsBroughtForwardWithoutARelaunch) {
    Journey j;
    j.installCopy(running);
    j.copyIsRunning = true;
    j.answers = {true};
    j.run();
    EXPECT_EQ(j.activated, std::vector<fs::path>{locations.program()});
    EXPECT_TRUE(j.started.empty());
}

TEST(InstallationFlow, anInstalledCopyThatCannotStartGetsTheOpenFailedHelp) {
    Journey j;
    j.installCopy(running);
    j.startFails = true;
    j.answers = {true, false};
    j.run();
    EXPECT_EQ(j.actions(), (std::vector<std::string>{"Open Installed App", "Open Applications"}));
    EXPECT_EQ(j.asked.back().detail, j.openFailed);
    EXPECT_TRUE(j.opened.empty()); // "Quit" opens nothing
}

TEST(Relaunch, aMissingProcessIdentifierIsRefused) {
    EXPECT_THROW(relaunchCommand(0, "/x"), std::invalid_argument);
    const auto command = relaunchCommand(17, "/opt/v p/vell-one");
    EXPECT_EQ(command.executable, fs::path("/bin/sh"));
    EXPECT_EQ(command.arguments.at(2), "vell-install-relaunch");
    EXPECT_EQ(command.arguments.at(4), "/opt/v p/vell-one");
    EXPECT_EQ(command.environment, std::vector<std::string>{"PATH=/usr/bin:/bin:/usr/sbin:/sbin"});
}

} // namespace
} // namespace vell::install
