// The recognition-engine registry over the catalogs built into this release, and the picker's
// labels and order.

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellMac/Models/ASRModelRegistry.hpp"
#include "VellMac/Models/LiveRecognitionCatalogs.hpp"
#include "VellPlatform/testing/SpeechEngine/FakeSpeechEngine.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

ASRModelDescriptor describe(std::string id, std::string name,
                            std::vector<std::string> languages = {"English"}) {
    ASRModelDescriptor descriptor;
    descriptor.id = std::move(id);
    descriptor.displayName = std::move(name);
    descriptor.languages = std::move(languages);
    return descriptor;
}

struct LiveRegistry {
    platform::testing::FakeSpeechEngine speech;
    ManualExecutor target;
    ManualExecutor background;
    ManualClock clock{0};
    ASRModelRegistry registry{liveRecognitionCatalogs({speech, target, background, clock})};
};

TEST(ASRModelRegistryTest, joinsTheBuiltInCatalogsInOrderAndIsConsistent) {
    LiveRegistry live;
    std::vector<std::string> ids;
    for (const auto& descriptor : live.registry.descriptors()) {
        ids.push_back(descriptor.id);
    }
    // No manifest of the Cohere model ships with this build, so it is not offered: a picker row
    // for it could only end in a failed download.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"vell.parakeet-tdt-0.6b-v2", "vell.parakeet-tdt-0.6b-v3",
                                        "vell.parakeet-ultra", "vell.parakeet-tdt-ctc-110m",
                                        "vell.parakeet-tdt-ja-0.6b", "vell.qwen3-asr-0.6b-mlx-8bit",
                                        "vell.qwen3-asr-1.7b-mlx-8bit"}));
    EXPECT_TRUE(live.registry.validate().empty());
    for (const char* id :
         {"vell.cohere-transcribe-q8", "vell.cohere-transcribe-mlx-5bit", "vell.unknown", ""}) {
        EXPECT_EQ(live.registry.descriptor(id), std::nullopt) << id;
    }
    EXPECT_EQ(live.registry.descriptor("vell.qwen3-asr-1.7b-mlx-8bit")->id,
              "vell.qwen3-asr-1.7b-mlx-8bit");
}

TEST(ASRModelRegistryTest, everyIdMapsToItsEngineAndDesktopRefusedModelsAreNotDownloadable) {
    LiveRegistry live;
    const OptionalFolder folder = std::filesystem::path("/models/x");
    const struct {
        const char* id;
        OptionalFolder folder;
        bool makesEngine;
    } cases[] = {
        // The on-device engine exists even without vocabulary folders; it refuses to load here.
        {"vell.parakeet-tdt-0.6b-v2", folder, true},
        {"vell.parakeet-tdt-0.6b-v2", std::nullopt, false},
        {"vell.qwen3-asr-0.6b-mlx-8bit", folder, true},
        {"vell.qwen3-asr-0.6b-mlx-8bit", std::nullopt, false},
        {"vell.cohere-transcribe-mlx-5bit", folder, false},
        {"vell.unknown", folder, false},
    };
    for (const auto& c : cases) {
        const auto engine = live.registry.makeEngine(c.id, c.folder, std::nullopt, std::nullopt);
        EXPECT_EQ(engine != nullptr, c.makesEngine) << c.id;
        if (engine) {
            EXPECT_EQ(engine->descriptor().id, c.id);
        }
    }
    // A new engine on every call.
    EXPECT_NE(live.registry.makeEngine("vell.qwen3-asr-0.6b-mlx-8bit", folder, {}, {}),
              live.registry.makeEngine("vell.qwen3-asr-0.6b-mlx-8bit", folder, {}, {}));

    for (const auto& entry : modelPickerEntries(live.registry.descriptors())) {
        const bool onDevice = entry.family == "Parakeet";
        EXPECT_EQ(entry.isDownloadable(), !onDevice) << entry.modelID;
        if (onDevice) {
            EXPECT_EQ(entry.notAvailableHere,
                      "This model is a compiled model bundle that cannot run on this system.");
        }
    }
}

TEST(ASRModelRegistryTest, speakerLabelModelsAreOfferedOnlyWhereTheyRun) {
    HostEnvironment cannotLoadBundles;
    HostEnvironment capable;
    capable.loadsCompiledModelBundles = true;
    EXPECT_TRUE(offeredDiarizationDescriptors(cannotLoadBundles).empty());
    EXPECT_EQ(offeredDiarizationDescriptors(capable).size(), 3u);
}

TEST(ASRModelRegistryTest, theCohereEngineIsMadeOnlyForWhatItsCatalogDescribes) {
    int made = 0;
    ASRModelRegistry::Catalogs catalogs;
    catalogs.cohere = {describe("vell.cohere-transcribe-mlx-5bit", "Cohere Transcribe")};
    catalogs.engines.cohere = [&](const std::string&, const std::filesystem::path&) {
        ++made;
        return std::shared_ptr<ASREngine>();
    };
    const ASRModelRegistry registry(std::move(catalogs));
    registry.makeEngine("vell.cohere-transcribe-q8", std::filesystem::path("/m"), {}, {});
    registry.makeEngine("vell.cohere-transcribe-mlx-5bit", std::nullopt, {}, {});
    EXPECT_EQ(made, 0);
    registry.makeEngine("vell.cohere-transcribe-mlx-5bit", std::filesystem::path("/m"), {}, {});
    EXPECT_EQ(made, 1);
}

TEST(ASRModelRegistryTest, streamingModelsAreLeftOutAndProblemsAreReportedInOrder) {
    auto streaming = describe("vell.live", "Live");
    streaming.isStreaming = true;
    auto noSupported = describe("vell.b", "B", {"English"});
    noSupported.supportedLanguages = std::vector<std::string>{};
    ASRModelRegistry::Catalogs catalogs;
    catalogs.onDevice = {describe("vell.z", "Z"), streaming, describe("vell.z", "Z again")};
    catalogs.qwen = {noSupported, describe("vell.a", "A", {}), describe("vell.a", "A again")};
    const ASRModelRegistry registry(std::move(catalogs));
    EXPECT_EQ(registry.descriptor("vell.live"), std::nullopt);
    EXPECT_EQ(registry.descriptor("vell.z")->displayName, "Z");
    EXPECT_EQ(registry.validate(), (std::vector<std::string>{"Duplicate ASR model ID: vell.a",
                                                             "Duplicate ASR model ID: vell.z",
                                                             "vell.b has no supported languages",
                                                             "vell.a has no supported languages"}));
}

TEST(ASRModelRegistryTest, pickerLabelsAndStableOrder) {
    const std::vector<ASRModelDescriptor> list = {
        describe("vell.parakeet-tdt-0.6b-v2", "Parakeet v2"),
        describe("vell.parakeet-tdt-0.6b-v3", "Parakeet v3"),
        describe("vell.parakeet-ultra", "Parakeet Ultra"),
        describe("vell.parakeet-tdt-ctc-110m", "Parakeet small"),
        describe("vell.parakeet-tdt-ja-0.6b", "Parakeet ja"),
        describe("vell.qwen3-asr-0.6b-mlx-8bit", "Qwen3 ASR 0.6B"),
        describe("vell.cohere-transcribe-mlx-5bit", "Cohere Transcribe"),
        describe("vell.single", "Single"),
        describe("vell.leading", " Leading space"),
    };
    const auto entries = modelPickerEntries(list);
    const struct {
        const char* id;
        const char* name;
        const char* family;
        std::optional<std::string> checkpoint;
    } expected[] = {
        {"vell.parakeet-tdt-ctc-110m", "English \u00B7 Small", "Parakeet", "Parakeet TDT-CTC 110M"},
        {"vell.parakeet-tdt-0.6b-v2", "English \u00B7 Standard", "Parakeet",
         "Parakeet TDT 0.6B v2"},
        {"vell.parakeet-tdt-0.6b-v3", "Multilingual \u00B7 Standard", "Parakeet",
         "Parakeet TDT 0.6B v3"},
        {"vell.parakeet-ultra", "Multilingual \u00B7 Ultra", "Parakeet", "Parakeet Ultra"},
        {"vell.parakeet-tdt-ja-0.6b", "Japanese \u00B7 Standard", "Parakeet",
         "Parakeet TDT 0.6B Japanese"},
        {"vell.qwen3-asr-0.6b-mlx-8bit", "Qwen3 ASR 0.6B", "Qwen3", std::nullopt},
        {"vell.cohere-transcribe-mlx-5bit", "Cohere Transcribe", "Cohere", std::nullopt},
        {"vell.single", "Single", "Single", std::nullopt},
        {"vell.leading", " Leading space", "", std::nullopt},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].modelID, expected[i].id);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].family, expected[i].family);
        EXPECT_EQ(entries[i].checkpoint, expected[i].checkpoint);
        EXPECT_EQ(pickerOrder(list[0]), 1);
    }
    EXPECT_EQ(pickerOrder(list[7]), 5);
}

} // namespace
} // namespace vell
