#include "VellMac/AppModel/EngineFactories.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

// Stand-ins told apart by address: the factories only pass engines through.
std::shared_ptr<ASREngine> marker(int index) {
    static int storage[3];
    return std::shared_ptr<ASREngine>(std::shared_ptr<void>(),
                                      reinterpret_cast<ASREngine*>(&storage[index]));
}

TEST(EngineFactoriesTest, theRecognitionCatalogsAreAskedInOrder) {
    std::vector<std::string> asked;
    RecognitionCatalogs catalogs{
        .onDevice =
            [&](const std::string& id, const OptionalFolder&, const OptionalFolder&,
                const OptionalFolder&) {
                asked.push_back("onDevice");
                return id == "vell.parakeet-tdt-0.6b-v2" ? marker(0) : nullptr;
            },
        .qwen =
            [&](const std::string& id, const std::filesystem::path&) {
                asked.push_back("qwen");
                return id == "vell.qwen3-asr-0.6b-mlx-8bit" ? marker(1) : nullptr;
            },
        .cohere =
            [&](const std::string& id, const std::filesystem::path&) {
                asked.push_back("cohere");
                return id == "vell.cohere-transcribe-mlx-5bit" ? marker(2) : nullptr;
            },
    };
    const auto factory = defaultRecognitionFactory(catalogs);
    const OptionalFolder folder = std::filesystem::path("/models/x");
    const struct {
        const char* id;
        OptionalFolder folder;
        std::shared_ptr<ASREngine> engine;
        std::vector<std::string> asked;
    } cases[] = {
        {"vell.parakeet-tdt-0.6b-v2", std::nullopt, marker(0), {"onDevice"}},
        {"vell.qwen3-asr-0.6b-mlx-8bit", std::nullopt, nullptr, {"onDevice"}},
        {"vell.qwen3-asr-0.6b-mlx-8bit", folder, marker(1), {"onDevice", "qwen"}},
        {"vell.cohere-transcribe-mlx-5bit", folder, marker(2), {"onDevice", "qwen", "cohere"}},
        {"vell.unknown", folder, nullptr, {"onDevice", "qwen", "cohere"}},
    };
    for (const auto& c : cases) {
        asked.clear();
        EXPECT_EQ(factory(c.id, c.folder, std::nullopt, std::nullopt), c.engine) << c.id;
        EXPECT_EQ(asked, c.asked) << c.id;
    }
}

TEST(EngineFactoriesTest, theCleanUpFactoryKnowsOneIdentifierExactly) {
    int made = 0;
    const auto factory = defaultCleanupFactory([&](const std::filesystem::path&) {
        ++made;
        return std::shared_ptr<DictationCleanupEngine>();
    });
    factory("vell.z1-eroz-mlx-4bit", "/m");
    factory("VELL.Z1-EROZ-MLX-4BIT", "/m");
    factory("vell.other", "/m");
    EXPECT_EQ(made, 1);
}

} // namespace
} // namespace vell
