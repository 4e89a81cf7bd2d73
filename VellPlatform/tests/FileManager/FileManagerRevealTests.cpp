#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellPlatform/FileManager/FileManagerReveal.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vell::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileManagerRevealTest, fileURIs) {
    const struct {
        const char* path;
        const char* uri;
    } cases[] = {
        {"/home/u/Recovered Recordings", "file:///home/u/Recovered%20Recordings"},
        {"/a/b/../c", "file:///a/c"},
        {"/x/#?%&;$`\"'", "file:///x/%23%3F%25%26%3B%24%60%22%27"},
        {"/caf\xc3\xa9", "file:///caf%C3%A9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileURI(c.path), c.uri);
    }
}

// Without a file manager service the opener is run with the folder as its one argument.
TEST(FileManagerRevealTest, theOpenerGetsThePathAsOneArgument) {
    vell::testing::TemporaryFolder folder;
    const fs::path record = folder.path() / "argument";
    const fs::path opener = folder.path() / "opener";
    files::writeAtomically(opener,
                           "#!/bin/sh\n[ \"$#\" -eq 1 ] || exit 3\nprintf '%s' \"$1\" > '" +
                               record.string() + "'\n",
                           0700);
    auto reveal =
        makeLinuxFileManagerReveal({.busAddress = "unix:path=/nonexistent/bus", .opener = opener});
    const fs::path target = folder.path() / "Recovered $(touch pwned) \"x\"; y";
    EXPECT_TRUE(reveal->showFolder(target));
    EXPECT_EQ(files::readWholeFile(record), target.string());
    EXPECT_TRUE(reveal->showItem(target / "take 1.wav"));
    EXPECT_EQ(files::readWholeFile(record), target.string());
    EXPECT_FALSE(fs::exists(folder.path() / "pwned"));
}

TEST(FileManagerRevealTest, nothingReachableIsReported) {
    auto reveal = makeLinuxFileManagerReveal(
        {.busAddress = "unix:path=/nonexistent/bus", .opener = "/nonexistent/opener"});
    EXPECT_FALSE(reveal->showFolder("/tmp"));
    auto failing = makeLinuxFileManagerReveal(
        {.busAddress = "unix:path=/nonexistent/bus", .opener = "/bin/false"});
    EXPECT_FALSE(failing->showFolder("/tmp"));
}

} // namespace
} // namespace vell::platform
