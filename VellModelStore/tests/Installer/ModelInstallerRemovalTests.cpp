#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

namespace fs = std::filesystem;
using modelstore_test::TemporaryFolder;
using modelstore_test::writeFile;

class Removal : public ::testing::Test {
protected:
    Removal() {
        ModelInstaller::Configuration configuration;
        configuration.paths = {folder.path(), "Vell One"};
        installer = std::make_shared<ModelInstaller>(std::move(configuration));
    }
    fs::path models() const { return installer->paths().modelsRoot(); }

    TemporaryFolder folder;
    std::shared_ptr<ModelInstaller> installer;
};

TEST_F(Removal, DeletesOnlyInsideTheModelsFolder) {
    writeFile(models() / "ASR/Model/weights.bin", std::string(10'000, 'w'));
    writeFile(folder.path() / "Vell One/outside/keep.bin", std::string(10'000, 'k'));
    struct Case {
        const char* name;
        fs::path item;
        bool counted;
        bool remains;
    };
    const Case cases[] = {
        {"missing", models() / "VAD/None", false, false},
        {"climbs out", models() / "ASR/../../outside", false, true},
        {"the models folder itself", models(), false, true},
        {"the models folder with a slash", models() / "", false, true},
        {"a model folder", models() / "ASR/Model", true, false},
    };
    for (const auto& c : cases) {
        const auto result = installer->removeItems({c.item});
        EXPECT_EQ(result.removedBytes > 0, c.counted) << c.name;
        EXPECT_EQ(result.failedItemCount, 0) << c.name;
        EXPECT_EQ(fs::exists(c.item), c.remains) << c.name;
    }
    EXPECT_TRUE(fs::exists(folder.path() / "Vell One/outside/keep.bin"));
    EXPECT_GE(ModelInstaller::allocatedSize(folder.path() / "Vell One/outside"), 10'000);
}

TEST_F(Removal, RemovingAModelDeletesItsFoldersOfThisRevisionOnly) {
    auto manifest = modelstore_test::manifestWith("vell.m", {{"a.bin", "aaaa"}}, "r2");
    auto older = manifest;
    older.assetRevision = "r1";
    const auto& paths = installer->paths();
    writeFile(paths.installedDirectory(manifest) / "a.bin", std::string(8192, 'a'));
    writeFile(paths.stagingDirectory(manifest) / "a.bin.part", std::string(4096, 'a'));
    writeFile(paths.stagingDirectory(older) / "a.bin.part", "aa");
    writeFile(paths.rollbackDirectory(manifest) / "a.bin", std::string(4096, 'a'));

    const auto result = blockingWait(installer->remove(manifest));
    EXPECT_TRUE(result.succeeded());
    EXPECT_GE(result.removedBytes, 8192 + 4096 + 4096);
    EXPECT_FALSE(fs::exists(paths.installedDirectory(manifest)));
    EXPECT_FALSE(fs::exists(paths.stagingDirectory(manifest)));
    EXPECT_FALSE(fs::exists(paths.rollbackDirectory(manifest)));
    EXPECT_TRUE(fs::exists(paths.stagingDirectory(older) / "a.bin.part"));
    EXPECT_EQ(modelstore_test::readFile(installer->queueStore().fileURL), "[]");

    EXPECT_EQ(blockingWait(installer->remove(manifest)), ModelRemovalResult{});
}

TEST_F(Removal, RetiredTextModelLeftoversAreFoundInAllFourPlaces) {
    EXPECT_EQ(installer->removeRetiredTextModelArtifacts(), ModelRemovalResult{});
    for (const char* place :
         {"Qwen3-0.6B-MLX-4bit/model.safetensors", "Language/Qwen3-0.6B-MLX-4bit/model.safetensors",
          ".previous/Qwen3-0.6B-MLX-4bit/model.safetensors",
          ".staging/vell.qwen3-0.6b-mlx-4bit/r1/model.safetensors.part",
          ".staging/vell.qwen3-0.6b-mlx-4bit/r2/model.safetensors.part"}) {
        writeFile(models() / place, std::string(5000, 'q'));
    }
    writeFile(models() / "Language/Z1-eroz-MLX-4bit/model.safetensors", "kept");

    const auto result = installer->removeRetiredTextModelArtifacts();
    EXPECT_TRUE(result.succeeded());
    EXPECT_GE(result.removedBytes, 5 * 5000);
    for (const char* gone :
         {"Qwen3-0.6B-MLX-4bit", "Language/Qwen3-0.6B-MLX-4bit", ".previous/Qwen3-0.6B-MLX-4bit",
          ".staging/vell.qwen3-0.6b-mlx-4bit"}) {
        EXPECT_FALSE(fs::exists(models() / gone)) << gone;
    }
    EXPECT_TRUE(fs::exists(models() / "Language/Z1-eroz-MLX-4bit/model.safetensors"));
    EXPECT_FALSE(fs::exists(installer->queueStore().fileURL));
}

} // namespace
} // namespace vell
