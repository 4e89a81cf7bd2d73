#include "VellModelStore/Paths/ModelStorePaths.hpp"

#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/tests/TestSupport.hpp"
#include "VellPlatform/testing/Files/FakeFileLocations.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace vell {
namespace {

namespace fs = std::filesystem;
using modelstore_test::TemporaryFolder;
using modelstore_test::writeFile;

// Sets (or unsets) $VELL_MODEL_ROOT for one test and puts the old value back.
class ModelRootVariable {
public:
    explicit ModelRootVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("VELL_MODEL_ROOT")) {
            old_ = old;
        }
        if (value) {
            ::setenv("VELL_MODEL_ROOT", value->c_str(), 1);
        } else {
            ::unsetenv("VELL_MODEL_ROOT");
        }
    }
    ~ModelRootVariable() {
        if (old_) {
            ::setenv("VELL_MODEL_ROOT", old_->c_str(), 1);
        } else {
            ::unsetenv("VELL_MODEL_ROOT");
        }
    }

private:
    std::optional<std::string> old_;
};

TEST(ModelStorePaths, LiveRootComesFromAnAbsoluteOverrideElseTheApplicationSupportFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        fs::path expectedRoot;
    };
    const Case cases[] = {
        {"no variable", std::nullopt, "/home/me/.local/share"},
        {"empty", std::string(), "/home/me/.local/share"},
        {"relative", std::string("models/here"), "/home/me/.local/share"},
        {"absolute", std::string("/srv/models"), "/srv/models"},
        {"trailing slash", std::string("/srv/models/"), "/srv/models"},
        {"dot segments", std::string("/srv/a/../b/./models"), "/srv/b/models"},
    };
    const platform::testing::FakeFileLocations locations({"/home/me/.local/share", "/other"});
    for (const auto& c : cases) {
        ModelRootVariable variable(c.variable);
        const auto paths = ModelStorePaths::live("Vell One", locations);
        EXPECT_EQ(paths.applicationSupport, c.expectedRoot) << c.name;
        EXPECT_EQ(paths.instanceDirectoryName, "Vell One") << c.name;
        EXPECT_EQ(paths.modelsRoot(), c.expectedRoot / "Vell One" / "Models") << c.name;
    }
}

TEST(ModelStorePaths, LiveFailsWithoutAnyRoot) {
    ModelRootVariable variable(std::nullopt);
    const platform::testing::FakeFileLocations none;
    try {
        (void)ModelStorePaths::live("Vell One", none);
        FAIL() << "expected an error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(ModelStorePaths, ComposesEveryFolderOfTheLayout) {
    const ModelStorePaths paths{"/data", "Vell One"};
    ModelManifest manifest;
    manifest.modelID = "vell.silero-vad-v6";
    manifest.assetRevision = "r";
    manifest.installDirectoryName = "Silero-VAD";
    manifest.storageCategory = ModelStorageCategory::vad;
    ModelManifest cleanup = manifest;
    cleanup.storageCategory = ModelStorageCategory::language;
    cleanup.installDirectoryName = "Z1-eroz-MLX-4bit";
    ModelManifest nextRevision = manifest;
    nextRevision.assetRevision = "r2";

    const fs::path models = "/data/Vell One/Models";
    EXPECT_EQ(paths.modelsRoot(), models);
    EXPECT_EQ(paths.categoryDirectory(ModelStorageCategory::asr), models / "ASR");
    EXPECT_EQ(paths.categoryDirectory(ModelStorageCategory::diarization), models / "Diarization");
    EXPECT_EQ(paths.installedDirectory(manifest), models / "VAD/Silero-VAD");
    EXPECT_EQ(paths.installedDirectory(cleanup), models / "Language/Z1-eroz-MLX-4bit");
    EXPECT_EQ(paths.stagingDirectory(manifest), models / ".staging/vell.silero-vad-v6/r");
    EXPECT_EQ(paths.stagingDirectory(nextRevision), models / ".staging/vell.silero-vad-v6/r2");
    EXPECT_EQ(paths.rollbackDirectory(manifest), models / ".previous/Silero-VAD");
    EXPECT_EQ(paths.metadataDirectory(), models / ".metadata");
}

TEST(ModelStorePaths, AvailableBytesMeasuresTheRootBeforeTheModelsFolderExists) {
    TemporaryFolder folder;
    const ModelStorePaths paths{folder.path(), "Vell One"};
    const auto before = paths.availableBytes();
    EXPECT_GT(before, 0);
    EXPECT_LT(before, std::numeric_limits<std::int64_t>::max());
    fs::create_directories(paths.modelsRoot());
    EXPECT_GT(paths.availableBytes(), 0);

    const ModelStorePaths nowhere{folder.path() / "missing", "Vell One"};
    EXPECT_EQ(nowhere.availableBytes(), std::numeric_limits<std::int64_t>::max());
}

TEST(ModelStorePaths, MigratesAFlatInstallOnlyWhenTheTargetIsFree) {
    struct Case {
        const char* name;
        bool legacyPresent;
        bool targetPresent;
        bool expectMoved;
    };
    const Case cases[] = {
        {"legacy only", true, false, true},
        {"both", true, true, false},
        {"neither", false, false, false},
        {"target only", false, true, false},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        const ModelStorePaths paths{folder.path(), "Vell One"};
        ModelManifest manifest;
        manifest.installDirectoryName = "Parakeet";
        manifest.storageCategory = ModelStorageCategory::asr;
        const fs::path legacy = paths.modelsRoot() / "Parakeet";
        const fs::path target = paths.installedDirectory(manifest);
        if (c.legacyPresent)
            writeFile(legacy / "weights.bin", "legacy");
        if (c.targetPresent)
            writeFile(target / "weights.bin", "current");

        paths.migrateOwnedLegacyInstall(manifest);

        if (c.expectMoved) {
            EXPECT_FALSE(fs::exists(legacy)) << c.name;
            EXPECT_EQ(modelstore_test::readFile(target / "weights.bin"), "legacy") << c.name;
        } else {
            EXPECT_EQ(fs::exists(legacy), c.legacyPresent) << c.name;
            EXPECT_EQ(fs::exists(target), c.targetPresent) << c.name;
            if (c.targetPresent) {
                EXPECT_EQ(modelstore_test::readFile(target / "weights.bin"), "current") << c.name;
            }
        }
    }
}

TEST(ModelStorePaths, MigrationRefusesNamesThatLeaveTheModelsFolder) {
    TemporaryFolder folder;
    const ModelStorePaths paths{folder.path() / "root", "Vell One"};
    writeFile(folder.path() / "root/Vell One/outside/keep.txt", "mine");
    ModelManifest manifest;
    manifest.installDirectoryName = "../outside";
    manifest.storageCategory = ModelStorageCategory::asr;

    EXPECT_THROW(paths.migrateOwnedLegacyInstall(manifest), std::system_error);
    EXPECT_TRUE(fs::exists(folder.path() / "root/Vell One/outside/keep.txt"));
    EXPECT_FALSE(fs::exists(paths.categoryDirectory(ModelStorageCategory::asr)));
}

TEST(ModelStorePaths, InsideTestIsByWholeComponents) {
    struct Case {
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {"/m/.staging/a/r", true},  {"/m/.staging", false},           {"/m/.staging/", false},
        {"/m/.staging-x/a", false}, {"/m/.staging/a/../../x", false}, {"/m/.staging/a/../b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStrictlyInside(c.path, "/m/.staging"), c.inside) << c.path;
    }
}

} // namespace
} // namespace vell
