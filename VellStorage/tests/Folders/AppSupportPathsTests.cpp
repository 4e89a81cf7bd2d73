#include "VellStorage/Folders/AppSupportPaths.hpp"

#include "VellPlatform/testing/Files/FakeFileLocations.hpp"
#include "VellStorage/tests/Database/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <system_error>
#include <unistd.h>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;

class AppSupportPathsTest : public ::testing::Test {
protected:
    void SetUp() override { locations.folders = {support}; }

    std::set<std::string> entries(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename());
        return names;
    }

    testing::TemporaryFolder folder;
    const fs::path support = folder.path();
    platform::testing::FakeFileLocations locations;
};

TEST_F(AppSupportPathsTest, NamesEveryFieldBelowTheRoot) {
    AppSupportPaths paths("/tmp/x");
    EXPECT_EQ(paths.databaseFile, "/tmp/x/vell.sqlite");
    EXPECT_EQ(paths.dictationChunks, "/tmp/x/LiveMeetingChunks/dictation");
    EXPECT_EQ(paths.agentAccessHelper, "/tmp/x/Agent Access/VellMCP");
    EXPECT_EQ(paths.agentAccessMarker, "/tmp/x/Agent Access/enabled");
    EXPECT_EQ(paths.recoveredRecordings, "/tmp/x/Recovered Recordings");
    EXPECT_FALSE(fs::exists("/tmp/x/vell.sqlite"));
}

TEST_F(AppSupportPathsTest, FirstLaunchCreatesOnlyTheRecordingFolders) {
    for (bool debugOverride : {false, true}) {
        auto paths = AppSupportPaths::live("Vell One", debugOverride, locations);
        EXPECT_EQ(paths, AppSupportPaths(support / "Vell One"));
        EXPECT_EQ(entries(paths.root),
                  (std::set<std::string>{"Meetings", "Recordings", "Recovered Recordings"}));
    }
}

TEST_F(AppSupportPathsTest, RefusesNamesThatAreNotOneComponentBeforeCreatingAnything) {
    for (const char* name : {"", "a/b", "/", "..", "."}) {
        try {
            AppSupportPaths::live(name, false, locations);
            ADD_FAILURE() << "accepted '" << name << "'";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), ENOENT) << name;
        }
        EXPECT_TRUE(entries(support).empty()) << name;
    }
    platform::testing::FakeFileLocations none;
    EXPECT_THROW(AppSupportPaths::live("Vell One", false, none), std::system_error);
}

TEST_F(AppSupportPathsTest, AFileInTheWayFailsAfterTheEarlierFolders) {
    fs::create_directories(support / "Vell One");
    std::ofstream(support / "Vell One" / "Meetings") << "not a folder";
    EXPECT_THROW(AppSupportPaths::live("Vell One", false, locations), fs::filesystem_error);
    EXPECT_TRUE(fs::is_directory(support / "Vell One" / "Recordings"));
    EXPECT_FALSE(fs::exists(support / "Vell One" / "Recovered Recordings"));
}

} // namespace
} // namespace vell::storage
