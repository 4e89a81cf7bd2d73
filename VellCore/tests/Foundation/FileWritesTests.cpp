#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vell {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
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

} // namespace
} // namespace vell
