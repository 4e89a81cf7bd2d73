#include "VellPlatform/Applications/ApplicationDirectory.hpp"

#include "VellCore/testing/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace vell::platform {
namespace {

TEST(DesktopEntry, ReadsTheApplicationsEntry) {
    struct Case {
        const char* name;
        const char* text;
        const char* locale;
        std::optional<InstalledApplication> expected;
    };
    const Case cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=text-editor\n", "",
         InstalledApplication{"id", "Editor", "text-editor", "p", true}},
        {"localised name", "[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\n",
         "de_DE.UTF-8", InstalledApplication{"id", "Dateien", "", "p", true}},
        {"country before language",
         "[Desktop Entry]\nType=Application\nName=Color\nName[en]=Colour\nName[en_GB]=Colour GB\n",
         "en_GB", InstalledApplication{"id", "Colour GB", "", "p", true}},
        {"no display", "[Desktop Entry]\nType=Application\nName=Helper\nNoDisplay=true\n", "",
         InstalledApplication{"id", "Helper", "", "p", false}},
        {"escapes", "[Desktop Entry]\nType=Application\nName=A\\sB\n", "",
         InstalledApplication{"id", "A B", "", "p", true}},
        {"keys of other groups ignored",
         "[Desktop Action new]\nName=New\n[Desktop Entry]\nType=Application\nName=Main\n", "",
         InstalledApplication{"id", "Main", "", "p", true}},
        {"hidden", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n", "", std::nullopt},
        {"a link", "[Desktop Entry]\nType=Link\nName=Site\n", "", std::nullopt},
        {"no name", "[Desktop Entry]\nType=Application\n", "", std::nullopt},
        {"no group", "Type=Application\nName=Loose\n", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDesktopEntry(c.text, "id", "p", c.locale), c.expected) << c.name;
    }
}

TEST(DesktopEntryDirectory, EarlierFoldersWinAndSubfoldersNameTheIdentifier) {
    testing::TemporaryFolder home, system;
    auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    };
    write(home / "applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=My Editor\n");
    write(system / "applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\n");
    write(home / "applications/old.desktop", "[Desktop Entry]\nType=Application\nName=Old\n"
                                             "Hidden=true\n");
    write(system / "applications/old.desktop", "[Desktop Entry]\nType=Application\nName=Old\n");
    write(system / "applications/kde/viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\n");
    write(system / "applications/readme.txt", "not an entry");

    auto directory = makeDesktopEntryDirectory(
        {(home / "applications").string(), (system / "applications").string()}, "C");
    auto apps = directory->installedApplications();
    std::map<std::string, std::string> names;
    for (const auto& app : apps) {
        names[app.identifier] = app.name;
    }
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"editor", "My Editor"},
                                                         {"kde-viewer", "Viewer"}}));
    ASSERT_TRUE(directory->application("kde-viewer"));
    EXPECT_FALSE(directory->application("old"));
    EXPECT_FALSE(directory->application("missing"));
}

TEST(DesktopEntryDirectory, AMissingFolderListsNothing) {
    EXPECT_TRUE(makeDesktopEntryDirectory({"/nonexistent/vell/applications"}, "C")
                    ->installedApplications()
                    .empty());
}

} // namespace
} // namespace vell::platform
