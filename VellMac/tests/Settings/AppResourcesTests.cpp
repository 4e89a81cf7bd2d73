#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMac/Settings/AppResources.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

namespace fs = std::filesystem;

TEST(AppResourcesTest, lookupOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> folders; // made under the temporary root
        std::string start;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"packagedResources",
         {"Vell.app/Resources/Vell_VellMac.bundle"},
         "Vell.app",
         "Vell.app/Resources/Vell_VellMac.bundle"},
        {"packageWithoutResourcesDoesNotLookBeside",
         {"Vell_VellMac.bundle", "Vell.app"},
         "Vell.app",
         std::nullopt},
        {"insideTheCodeFolder",
         {"bin/Vell_VellMac.bundle", "Vell_VellMac.bundle"},
         "bin",
         "bin/Vell_VellMac.bundle"},
        {"besideTheCodeFolder", {"bin", "Vell_VellMac.bundle"}, "bin", "Vell_VellMac.bundle"},
        {"nowhere", {"bin"}, "bin", std::nullopt},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder root;
        for (const auto& folder : c.folders) {
            fs::create_directories(root.path() / folder);
        }
        const auto found = AppResources::resolve(root.path() / c.start);
        if (c.expected) {
            EXPECT_EQ(found, root.path() / *c.expected) << c.name;
        } else {
            EXPECT_EQ(found, std::nullopt) << c.name;
        }
    }
}

TEST(AppResourcesTest, mainFolderIsTheSecondChoice) {
    testing::TemporaryFolder root;
    fs::create_directories(root.path() / "code");
    fs::create_directories(root.path() / "main/Resources/Vell_VellMac.bundle");
    EXPECT_EQ(AppResources::locate(root.path() / "code", root.path() / "main"),
              root.path() / "main/Resources/Vell_VellMac.bundle");
}

} // namespace
} // namespace vell
