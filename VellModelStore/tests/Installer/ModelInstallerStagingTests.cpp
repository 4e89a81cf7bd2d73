#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vell {
namespace {

namespace fs = std::filesystem;
using modelstore_test::TemporaryFolder;
using modelstore_test::TestFile;
using modelstore_test::writeFile;

struct Logged {
    std::string kind, detail;
    friend bool operator==(const Logged&, const Logged&) = default;
};

class Staging : public ::testing::Test {
protected:
    Staging() {
        ModelInstaller::Configuration configuration;
        configuration.paths = {folder.path(), "Vell One"};
        configuration.log = [this](std::string_view kind, std::string_view detail) {
            std::lock_guard lock(mutex);
            logged.push_back({std::string(kind), std::string(detail)});
        };
        installer = std::make_unique<ModelInstaller>(std::move(configuration));
    }
    const ModelStorePaths& paths() const { return installer->paths(); }

    TemporaryFolder folder;
    std::unique_ptr<ModelInstaller> installer;
    std::mutex mutex;
    std::vector<Logged> logged;
};

ino_t inode(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

const std::vector<TestFile> liveFiles = {{"config.json", "{\"a\":1}"},
                                         {"weights/w.bin", "0123456789"}};

TEST_F(Staging, SeedsOnlyFromALiveInstallOfTheSameAssetsWithOtherCounts) {
    auto manifest =
        modelstore_test::manifestWith("vell.m", {liveFiles[0], liveFiles[1], {"new.bin", "fresh"}});
    auto marker = [&](std::function<void(InstallMarker&)> change) {
        InstallMarker m(manifest, Date(0), false);
        change(m);
        return m;
    };
    struct Case {
        const char* name;
        std::optional<InstallMarker> marker;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"one file fewer", marker([](auto& m) {
             m.fileCount = 2;
             m.totalByteSize = 17;
         }),
         17},
        {"older revision", marker([](auto& m) {
             m.fileCount = 2;
             m.assetRevision = "r0";
         }),
         0},
        {"complete install", marker([](auto&) {}), 0},
        {"no marker", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const fs::path live = paths().installedDirectory(manifest);
        const fs::path staging = paths().stagingDirectory(manifest);
        fs::remove_all(paths().modelsRoot());
        modelstore_test::writeFiles(live, liveFiles);
        if (c.marker)
            c.marker->write(live);

        EXPECT_EQ(installer->reusableInstalledByteCount(manifest, staging), c.expected) << c.name;
        EXPECT_EQ(installer->seedStagingFromMatchingInstall(manifest, staging), c.expected)
            << c.name;
        EXPECT_EQ(fs::exists(staging / "weights/w.bin"), c.expected > 0) << c.name;
        if (c.expected > 0) {
            EXPECT_EQ(inode(staging / "weights/w.bin"), inode(live / "weights/w.bin")) << c.name;
            EXPECT_FALSE(fs::exists(staging / "new.bin")) << c.name;
            EXPECT_EQ(installer->reusableInstalledByteCount(manifest, staging), 0) << c.name;
        }
    }
}

TEST_F(Staging, SeedingLeavesFilesAlreadyUnderWay) {
    auto manifest =
        modelstore_test::manifestWith("vell.m", {liveFiles[0], liveFiles[1], {"new.bin", "fresh"}});
    const fs::path live = paths().installedDirectory(manifest);
    const fs::path staging = paths().stagingDirectory(manifest);
    modelstore_test::writeFiles(live, liveFiles);
    InstallMarker marker(manifest, Date(0), false);
    marker.fileCount = 2;
    marker.write(live);
    writeFile(staging / "config.json.part", "{\"a");    // a partial download
    writeFile(staging / "weights/w.bin", "0123456789"); // already staged

    EXPECT_EQ(installer->seedStagingFromMatchingInstall(manifest, staging), 0);
    EXPECT_NE(inode(staging / "weights/w.bin"), inode(live / "weights/w.bin"));
    EXPECT_FALSE(fs::exists(staging / "config.json"));
}

TEST_F(Staging, ObsoleteStagingIsPrunedInsideTheStagingRootOnly) {
    auto current = modelstore_test::manifestWith("vell.current", {{"a.bin", "a"}});
    auto oldRevision = modelstore_test::manifestWith("vell.revised", {{"a.bin", "a"}}, "old");
    auto newRevision = modelstore_test::manifestWith("vell.revised", {{"a.bin", "a"}}, "new");
    auto moved = modelstore_test::manifestWith("vell.moved", {{"a.bin", "a"}});
    auto movedNow = moved;
    movedNow.storageCategory = ModelStorageCategory::language;
    auto retired = modelstore_test::manifestWith("vell.retired", {{"a.bin", "a"}});
    auto neverStaged = modelstore_test::manifestWith("vell.never", {{"a.bin", "a"}}, "gone");
    auto escaping = modelstore_test::manifestWith("../../escape", {{"a.bin", "a"}}, "r1");
    for (const auto* m : {&current, &oldRevision, &moved, &retired}) {
        writeFile(paths().stagingDirectory(*m) / "a.bin.part", "partial");
    }
    const fs::path outside = paths().stagingDirectory(escaping);
    writeFile(outside / "keep.txt", "not the store's");

    const ModelInstaller::ManifestsByID shipped = {{current.modelID, current},
                                                   {newRevision.modelID, newRevision},
                                                   {movedNow.modelID, movedNow},
                                                   {neverStaged.modelID, neverStaged}};
    installer->discardObsoleteStaging({current, oldRevision, moved, retired,
                                       modelstore_test::manifestWith("vell.never", {}, "other"),
                                       escaping},
                                      shipped);

    EXPECT_TRUE(fs::exists(paths().stagingDirectory(current) / "a.bin.part"));
    EXPECT_FALSE(fs::exists(paths().stagingDirectory(oldRevision)));
    EXPECT_FALSE(fs::exists(paths().stagingDirectory(moved)));
    EXPECT_FALSE(fs::exists(paths().stagingDirectory(retired)));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_EQ(logged,
              (std::vector<Logged>{
                  {"install_staging_pruned", "model=vell.revised rev=old"},
                  {"install_staging_pruned", "model=vell.moved rev=r1"},
                  {"install_staging_pruned", "model=vell.retired rev=r1"},
                  {"install_staging_cleanup_refused", "model=../../escape reason=outside-root"},
              }));
}

TEST_F(Staging, AbandonedStagingIsRemovedExceptWhatTheQueueUses) {
    auto kept = modelstore_test::manifestWith("vell.kept", {{"a.bin", "a"}}, "r2");
    const fs::path root = paths().stagingRoot();
    writeFile(paths().stagingDirectory(kept) / "a.bin.part", "partial");
    writeFile(root / "vell.kept/r1/a.bin", "older revision");
    writeFile(root / "vell.gone/r1/a.bin", "abandoned");
    writeFile(root / "vell.gone/r2/b.bin", "abandoned");
    writeFile(root / "vell.hidden/.DS_Store", "hidden only");
    writeFile(root / "stray.txt", "a stray file");
    writeFile(root / ".hidden-model/r1/a.bin", "hidden folder");
    writeFile(folder.path() / "Vell One/Models/ASR/Model/a.bin", "live");

    installer->discardAbandonedStaging({kept});

    EXPECT_TRUE(fs::exists(paths().stagingDirectory(kept) / "a.bin.part"));
    EXPECT_FALSE(fs::exists(root / "vell.kept/r1"));
    EXPECT_FALSE(fs::exists(root / "vell.gone"));
    EXPECT_TRUE(fs::exists(root / "vell.hidden/.DS_Store"));
    EXPECT_FALSE(fs::exists(root / "stray.txt"));
    EXPECT_TRUE(fs::exists(root / ".hidden-model/r1/a.bin"));
    EXPECT_TRUE(fs::exists(folder.path() / "Vell One/Models/ASR/Model/a.bin"));
    EXPECT_TRUE(logged.empty());
}

std::exception_ptr nestedIn(std::exception_ptr inner, int levels) {
    for (int i = 0; i < levels; ++i) {
        try {
            try {
                std::rethrow_exception(inner);
            } catch (...) {
                std::throw_with_nested(std::runtime_error("while writing"));
            }
        } catch (...) {
            inner = std::current_exception();
        }
    }
    return inner;
}

TEST(ModelInstallerDiskFull, RecognisesAFullDiskUpToEightErrorsDeep) {
    const auto full = std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category()));
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool diskFull;
    };
    const Case cases[] = {
        {"no space", full, true},
        {"quota", std::make_exception_ptr(std::system_error(EDQUOT, std::system_category())), true},
        {"file system error",
         std::make_exception_ptr(
             fs::filesystem_error("write", std::error_code(ENOSPC, std::generic_category()))),
         true},
        {"platform error",
         std::make_exception_ptr(
             PlatformError(std::string(PlatformError::errnoDomain), ENOSPC, "full")),
         true},
        {"curl code 28 is not errno",
         std::make_exception_ptr(
             PlatformError(std::string(PlatformError::curlDomain), 28, "timeout")),
         false},
        {"permission", std::make_exception_ptr(std::system_error(EACCES, std::generic_category())),
         false},
        {"third underlying", nestedIn(full, 3), true},
        {"eighth in all", nestedIn(full, 7), true},
        {"ninth in all", nestedIn(full, 8), false},
        {"plain error", std::make_exception_ptr(std::runtime_error("no")), false},
        {"nothing", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ModelInstaller::isDiskFull(c.error), c.diskFull) << c.name;
    }
}

TEST(ModelInstallerSizes, CountsAllocatedBlocksOfRegularFilesOnly) {
    TemporaryFolder folder;
    EXPECT_EQ(ModelInstaller::allocatedSize(folder.path() / "missing"), 0);
    writeFile(folder.path() / "tree/a.bin", std::string(5000, 'a'));
    writeFile(folder.path() / "tree/sub/b.bin", std::string(5000, 'b'));
    const auto tree = ModelInstaller::allocatedSize(folder.path() / "tree");
    EXPECT_GE(tree, 10000);

    // A sparse file occupies far less than its size; a link adds nothing.
    const fs::path sparse = folder.path() / "tree/sparse.bin";
    const int fd = ::open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64 * 1024 * 1024), 0);
    ::close(fd);
    fs::create_symlink(sparse, folder.path() / "tree/link.bin");
    EXPECT_LT(ModelInstaller::allocatedSize(folder.path() / "tree") - tree, 1024 * 1024);
    EXPECT_EQ(ModelInstaller::stagedByteCount(sparse), 64 * 1024 * 1024);
    EXPECT_TRUE(ModelInstaller::fileAt(sparse, 64 * 1024 * 1024));
    EXPECT_FALSE(ModelInstaller::fileAt(sparse, 1));
    EXPECT_EQ(ModelInstaller::stagedByteCount(folder.path() / "none"), 0);
}

TEST(ModelInstallerPolicy, AttemptsAndWindowAreAtLeastOne) {
    EXPECT_EQ(ModelInstaller::RetryPolicy(0, 1, 2).maximumAttempts, 1);
    EXPECT_EQ(ModelInstaller::RetryPolicy(-3, 1, 2).maximumAttempts, 1);
    EXPECT_EQ(ModelInstaller::RetryPolicy::live(), ModelInstaller::RetryPolicy(5, 1.0, 60.0));
    EXPECT_EQ(ModelInstaller::RetryPolicy::none(), ModelInstaller::RetryPolicy(1, 0, 0));
    TemporaryFolder folder;
    for (int given : {0, -2}) {
        ModelInstaller::Configuration configuration;
        configuration.paths = {folder.path(), "Vell One"};
        configuration.maximumParallelFiles = given;
        ModelInstaller installer(std::move(configuration));
        EXPECT_EQ(installer.maximumParallelFiles(), 1);
    }
}

} // namespace
} // namespace vell
