// The helper's command line, its identity check and its version.

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMCP/HelperLocations.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vell::mcp {
namespace {

namespace fs = std::filesystem;
using vell::testing::TemporaryFolder;

void writeFile(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class HelperLocationsTest : public ::testing::Test {
protected:
    HelperLocationsTest() {
        writeFile(installed);
        fs::permissions(installed, fs::perms::owner_all);
    }
    fs::path data() const { return fs::canonical(folder.path()); }

    TemporaryFolder folder;
    fs::path installed = folder / "Agent Access" / "VellMCP";
};

TEST_F(HelperLocationsTest, ArgumentsNameBothFilesOrTheInstalledPlaceGivesThem) {
    const fs::path cwd = fs::current_path();
    struct Row {
        std::vector<std::string> arguments;
        fs::path program;
        fs::path database, marker;
    };
    const fs::path link = folder / "elsewhere" / "vell-mcp";
    fs::create_directories(link.parent_path());
    fs::create_symlink(installed, link);
    const std::vector<Row> rows = {
        {{}, installed, data() / "vell.sqlite", data() / "Agent Access" / "enabled"},
        {{}, link, data() / "vell.sqlite", data() / "Agent Access" / "enabled"},
        {{"--database", "/a/b/../db.sqlite", "--access-marker", "/m/./enabled"},
         folder / "bundle" / "VellMCP",
         "/a/db.sqlite",
         "/m/enabled"},
        {{"--access-marker", "/m", "--database", "/d"}, installed, "/d", "/m"},
        {{"--database", "/a", "--access-marker", "/m", "--database", "/b"}, installed, "/b", "/m"},
        {{"--database", "rel/db", "--access-marker", "m"}, installed, cwd / "rel/db", cwd / "m"},
    };
    for (const auto& row : rows) {
        const Locations locations(row.arguments, row.program);
        EXPECT_EQ(locations.databaseURL, row.database) << ::testing::PrintToString(row.arguments);
        EXPECT_EQ(locations.accessMarkerURL, row.marker);
    }
}

TEST_F(HelperLocationsTest, BadCommandLinesAndAHelperOutsideItsFolderAreRefused) {
    const std::vector<std::vector<std::string>> rows = {
        {"--database"},
        {"--access-marker", "/m"},
        {"--database", "/d"},
        {"--database", "/d", "--access-marker"},
        {"--verbose", "1"},
        {"--database", "/d", "--access-marker", "/m", "--launch-installed", "/x"},
        {"--Database", "/d", "--access-marker", "/m"},
    };
    for (const auto& arguments : rows)
        EXPECT_THROW(Locations(arguments, installed), LocationError)
            << ::testing::PrintToString(arguments);
    EXPECT_THROW(Locations({}, folder / "bundle" / "VellMCP"), LocationError);
}

TEST_F(HelperLocationsTest, HandOverIsRefusedUnlessTheTargetIsAnotherInstalledHelper) {
    EXPECT_FALSE(InstalledHelperLauncher::runIfRequested({}, installed));
    EXPECT_FALSE(InstalledHelperLauncher::runIfRequested({"--database", "/d"}, installed));

    const fs::path wrongName = folder / "Agent Access" / "Helper";
    writeFile(wrongName);
    const fs::path outside = folder / "Other" / "VellMCP";
    writeFile(outside);
    const fs::path notExecutable = folder / "x" / "Agent Access" / "VellMCP";
    writeFile(notExecutable);
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    for (const auto& path : {wrongName, outside})
        fs::permissions(path, fs::perms::owner_all);
    const std::vector<std::vector<std::string>> rows = {
        {"--launch-installed"},
        {"--launch-installed", installed.string(), "--database"},
        {"--launch-installed", installed.string()},                                   // itself
        {"--launch-installed", (folder / "Agent Access" / "." / "VellMCP").string()}, // itself
        {"--launch-installed", wrongName.string()},
        {"--launch-installed", outside.string()},
        {"--launch-installed", (folder / "y" / "Agent Access" / "VellMCP").string()}, // missing
        {"--launch-installed", (folder / "Agent Access").string()},
    };
    for (const auto& arguments : rows)
        EXPECT_THROW(InstalledHelperLauncher::runIfRequested(arguments, installed), LocationError)
            << ::testing::PrintToString(arguments);
    if (::access(notExecutable.c_str(), X_OK) != 0) {
        EXPECT_THROW(InstalledHelperLauncher::runIfRequested(
                         {"--launch-installed", notExecutable.string()}, installed),
                     LocationError);
    }
}

TEST_F(HelperLocationsTest, TheIdentityHoldsOnlyWhileTheSameFileIsInPlace) {
    const HelperIdentity identity(installed);
    EXPECT_TRUE(identity.isCurrent());
    // Replaced the way an installer replaces it: a new file renamed over the old one.
    const fs::path fresh = folder / "Agent Access" / ".VellMCP.new";
    writeFile(fresh, "new");
    fs::rename(fresh, installed);
    EXPECT_FALSE(identity.isCurrent());
    fs::remove(installed);
    EXPECT_FALSE(identity.isCurrent());
    EXPECT_THROW(HelperIdentity(folder / "missing"), std::system_error);
}

TEST(HelperVersionTest, ShortVersionAndBuildNumberJoinOrTheBuildIsADevelopmentOne) {
    EXPECT_EQ(helperVersion("1.4", "210"), "1.4+210");
    EXPECT_EQ(helperVersion("0.1.0", "42"), "0.1.0+42");
    EXPECT_EQ(helperVersion("1.4", std::nullopt), "development");
    EXPECT_EQ(helperVersion(std::nullopt, "210"), "development");
    EXPECT_EQ(helperVersion(std::nullopt, std::nullopt), "development");
}

} // namespace
} // namespace vell::mcp
