#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/FileSearch/FileWalker.hpp"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

namespace vell::platform {
namespace {

std::vector<std::string> found(const std::filesystem::path& folder, FileWalkLimits limits,
                               std::string_view word = "report") {
    auto paths = std::make_shared<std::vector<std::string>>();
    LinuxFileWalker walker;
    FileWalker::Receive receive = [paths](std::vector<std::string> batch) -> Task<void> {
        paths->insert(paths->end(), batch.begin(), batch.end());
        co_return;
    };
    FileWalker::Matches matches = [word](std::string_view name) {
        return name.find(word) != std::string_view::npos;
    };
    auto handle = spawn(blockingWorkPool(), walker.walk(folder, matches, limits, receive));
    EXPECT_TRUE(vell::testing::finishes(handle));
    handle.result();
    std::vector<std::string> relative;
    for (const auto& path : *paths) {
        relative.push_back(std::filesystem::path(path).lexically_relative(folder).string());
    }
    std::sort(relative.begin(), relative.end());
    return relative;
}

TEST(LinuxFileWalkerTest, FindsMatchingNamesWithinItsLimits) {
    vell::testing::TemporaryFolder home;
    for (const char* file : {"report.txt", "notes.md", "a/report-2.pdf", "a/b/c/deep-report",
                             ".hidden/report.txt", "a/.report", "reports/x"}) {
        const auto path = home.path() / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    std::filesystem::create_directory_symlink(home.path() / "a", home.path() / "link-to-a");

    EXPECT_EQ(
        found(home.path(), {}),
        (std::vector<std::string>{"a/b/c/deep-report", "a/report-2.pdf", "report.txt", "reports"}));
    EXPECT_EQ(found(home.path(), {.maximumDepth = 1}),
              (std::vector<std::string>{"a/report-2.pdf", "report.txt", "reports"}));
    EXPECT_LE(found(home.path(), {.maximumEntries = 2}).size(), 2u);
    EXPECT_TRUE(found(home.path() / "missing", {}).empty());
}

} // namespace
} // namespace vell::platform
