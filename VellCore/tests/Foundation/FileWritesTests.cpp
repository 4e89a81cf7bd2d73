#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <iterator>

#include <sys/resource.h>
#include <sys/stat.h>

namespace vell {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissions(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_mode & 0777;
}

TEST(FileWrites, ReplacesWholeFilesWithTheirModeAndLeavesNoTemporary) {
    testing::TemporaryFolder folder;
    const fs::path file = folder / "record.json";
    files::writeAtomically(file, "first");
    EXPECT_EQ(permissions(file), 0600u);
    const mode_t umask = ::umask(0277);
    files::writeAtomically(file, std::string(100000, 'x'), 0640);
    ::umask(umask);
    EXPECT_EQ(files::readWholeFile(file), std::string(100000, 'x'));
    EXPECT_EQ(permissions(file), 0640u);
    files::writeAtomically(file, "shared", std::nullopt);
    EXPECT_EQ(permissions(file), 0666u & ~umask);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"record.json"});
}

TEST(FileWrites, AnAbandonedReplacementLeavesTheOldFileAndNoTemporary) {
    testing::TemporaryFolder folder;
    const fs::path file = folder / "queue.json";
    files::writeAtomically(file, "old");
    {
        files::AtomicReplacement replacement(file, "new", std::nullopt);
        replacement.sync();
    }
    EXPECT_EQ(files::readWholeFile(file), "old");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"queue.json"});
}

TEST(FileWrites, FailuresCarryTheErrorAndThePath) {
    testing::TemporaryFolder folder;
    const fs::path missingFolder = folder / "missing" / "file";
    try {
        files::writeAtomically(missingFolder, "x");
        FAIL() << "a write into a missing folder succeeded";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), missingFolder);
    }
    EXPECT_THROW(files::readWholeFile(folder / "absent"), std::system_error);
}

// A write that fails half way (here the process's file-size limit) leaves neither a temporary
// file nor an open descriptor behind, and the old file as it was.
TEST(FileWrites, AFailedWriteLeavesNoTemporaryAndNoOpenFile) {
    testing::TemporaryFolder folder;
    const fs::path file = folder / "settings.json";
    files::writeAtomically(file, "old");
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = openFiles();
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(files::writeAtomically(file, std::string(100000, 'x')), fs::filesystem_error);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(files::readWholeFile(file), "old");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"settings.json"});
}

} // namespace
} // namespace vell
