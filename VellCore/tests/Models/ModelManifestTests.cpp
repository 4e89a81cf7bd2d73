#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/Models/WarmKey.hpp"
#include "VellCore/Models/WarmReason.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;

// A shipped manifest as the resource folder holds it, with every optional key absent.
constexpr const char* shippedManifest = R"({
  "modelID": "vell.silero-vad-v6",
  "assetRevision": "2025-01",
  "repository": "vell/silero-vad",
  "repositoryRevision": "0123456789abcdef0123456789abcdef01234567",
  "installDirectoryName": "silero-vad-v6",
  "storageCategory": "VAD",
  "files": [{"path": "model.bin", "byteSize": 100, "sha256": "ABCDEF"},
            {"path": "config.json", "byteSize": 50}],
  "requiredArchitecture": "appleSilicon",
  "computeUnitsPolicy": "cpuAndNeuralEngine",
  "warmableModels": [{"path": "model.mlmodelc", "computeUnits": "cpuOnly"}],
  "installedByteBudget": 200,
  "specializationByteBudget": 10,
  "comment": "ignored"
})";

TEST(ModelManifestTest, ShippedFormReadsWithDefaults) {
    const auto manifest = decodeJSON<ModelManifest>(shippedManifest);
    EXPECT_EQ(manifest.storageCategory, ModelStorageCategory::vad);
    EXPECT_EQ(manifest.computeUnitsPolicy, ComputeUnitsPolicy::cpuAndNeuralEngine);
    EXPECT_EQ(manifest.resolvedRuntimeKind(), ModelRuntimeKind::coreML);
    EXPECT_TRUE(manifest.resolvedCoupledResources().empty());
    EXPECT_EQ(manifest.files[0].sha256, "ABCDEF");
    EXPECT_EQ(manifest.files[1].sha256, std::nullopt);
    EXPECT_EQ(manifest.totalByteSize(), 150);
    EXPECT_EQ(manifest.requiredFreeBytes(false), 160);
    EXPECT_EQ(manifest.requiredFreeBytes(true), 310);

    const auto json = tree(manifest);
    EXPECT_EQ(json.size(), 12u) << json.dump();
    EXPECT_EQ(roundTrip(manifest), manifest);

    const auto withNulls = with(nlohmann::json::parse(with(tree(manifest), "runtimeKind", nullptr)),
                                "coupledResources", nullptr);
    EXPECT_EQ(decodeJSON<ModelManifest>(withNulls), manifest);
}

TEST(ModelManifestTest, EmptyFilesNeedOnlyTheBudget) {
    auto manifest = decodeJSON<ModelManifest>(shippedManifest);
    manifest.files.clear();
    EXPECT_EQ(manifest.totalByteSize(), 0);
    EXPECT_EQ(manifest.requiredFreeBytes(false), 10);
    EXPECT_EQ(manifest.requiredFreeBytes(true), 10);
    EXPECT_EQ(roundTrip(manifest), manifest);
}

TEST(ModelManifestTest, HugeSizesStopAtTheLargestValue) {
    auto manifest = decodeJSON<ModelManifest>(shippedManifest);
    manifest.files = {{"a", INT64_MAX - 10, std::nullopt, std::nullopt},
                      {"b", 100, std::nullopt, std::nullopt}};
    EXPECT_EQ(manifest.totalByteSize(), INT64_MAX);
    EXPECT_EQ(manifest.requiredFreeBytes(true), INT64_MAX);
}

TEST(ModelManifestTest, OptionalFieldsRoundTrip) {
    auto manifest = decodeJSON<ModelManifest>(shippedManifest);
    manifest.repositorySubpath = "coreml";
    manifest.minimumMacOSMajorVersion = 15;
    manifest.runtimeKind = ModelRuntimeKind::mlx;
    manifest.coupledResources = std::vector<CoupledModelResource>{
        {"vell.qwen3-forced-aligner-0.6b-8bit", CoupledModelResourcePurpose::wordAlignment}};
    manifest.files[1].remotePath = "nested/config.json";
    EXPECT_EQ(roundTrip(manifest), manifest);
    EXPECT_EQ(manifest.resolvedRuntimeKind(), ModelRuntimeKind::mlx);
    EXPECT_EQ(manifest.resolvedCoupledResources().size(), 1u);

    auto other = manifest;
    other.installedByteBudget += 1;
    EXPECT_NE(other, manifest);
}

TEST(ModelManifestTest, RejectsWhatTheFormDoesNotAllow) {
    const auto base = tree(decodeJSON<ModelManifest>(shippedManifest));
    const std::pair<std::string, K> cases[] = {
        {with(base, "storageCategory", "asr"), K::dataCorrupted},
        {with(base, "computeUnitsPolicy", "CPUOnly"), K::dataCorrupted},
        {with(base, "runtimeKind", "onnx"), K::dataCorrupted},
        {without(base, "warmableModels"), K::keyNotFound},
        {without(base, "specializationByteBudget"), K::keyNotFound},
        {with(base, "files", nlohmann::json::array({{{"path", "a"}}})), K::keyNotFound},
        {with(base, "installedByteBudget", "200"), K::typeMismatch},
        {with(base, "coupledResources",
              nlohmann::json::array({{{"modelID", "x"}, {"purpose", "speed"}}})),
         K::dataCorrupted},
    };
    for (const auto& [json, kind] : cases) {
        EXPECT_TRUE(failsToDecode<ModelManifest>(json, kind));
    }
    EXPECT_EQ(fromRawValue<ModelStorageCategory>("Language"), ModelStorageCategory::language);
    EXPECT_EQ(rawValue(ModelStorageCategory::diarization), "Diarization");
}

// Names that become folders, paths that become files and sizes that become disk budgets are
// refused when reading, and the error says which field is wrong.
TEST(ModelManifestTest, RefusesManifestsThatCouldNotBeInstalledSafely) {
    const auto base = tree(decodeJSON<ModelManifest>(shippedManifest));
    auto file = [&](std::size_t index, const char* key, nlohmann::json value) {
        auto json = base;
        json["files"][index][key] = std::move(value);
        return json.dump();
    };
    const struct {
        std::string json;
        std::string path;
    } cases[] = {
        {with(base, "installDirectoryName", "../../../escape-install"), "installDirectoryName"},
        {with(base, "installDirectoryName", "/tmp/absolute"), "installDirectoryName"},
        {with(base, "installDirectoryName", ""), "installDirectoryName"},
        {with(base, "installDirectoryName", ".."), "installDirectoryName"},
        {with(base, "modelID", "../outside"), "modelID"},
        {with(base, "modelID", "."), "modelID"},
        {with(base, "assetRevision", "a/.."), "assetRevision"},
        {with(base, "repositoryRevision", ""), "repositoryRevision"},
        {file(0, "byteSize", -1), "files[0].byteSize"},
        {file(1, "path", "../../etc/passwd"), "files[1].path"},
        {file(1, "path", "/etc/passwd"), "files[1].path"},
        {file(1, "path", ""), "files[1].path"},
        {file(1, "path", "./model.bin"), "files[1].path"},
        {with(base, "warmableModels",
              nlohmann::json::array({{{"path", "../x"}, {"computeUnits", "all"}}})),
         "warmableModels[0].path"},
        {with(base, "installedByteBudget", -5), "installedByteBudget"},
        {with(base, "specializationByteBudget", -1), "specializationByteBudget"},
        {with(base, "minimumMacOSMajorVersion", -14), "minimumMacOSMajorVersion"},
    };
    for (const auto& c : cases) {
        try {
            (void)decodeJSON<ModelManifest>(c.json);
            ADD_FAILURE() << "decoded: " << c.path;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), K::dataCorrupted) << c.path;
            EXPECT_EQ(describeCodingPath(error.codingPath()), c.path)
                << error.detailedDescription();
        }
    }
    // Sub-folders inside the model's folder are fine.
    EXPECT_NO_THROW((void)decodeJSON<ModelManifest>(file(1, "path", "nested/deeper/config.json")));
}

TEST(ModelManifestTest, UnpinnedFormNeedsOnlyFilePaths) {
    auto json = tree(decodeJSON<ModelManifest>(shippedManifest));
    json["pinned"] = false;
    json["repositoryRevision"] = "main";
    json["files"] =
        nlohmann::json::array({{{"path", "model.safetensors"}}, {{"path", "vocab.json"}}});
    const auto manifest = decodeJSON<ModelManifest>(json.dump());
    EXPECT_FALSE(manifest.pinned);
    ASSERT_EQ(manifest.files.size(), 2u);
    EXPECT_EQ(manifest.files[1].path, "vocab.json");
    EXPECT_EQ(manifest.files[1].byteSize, 0);
    EXPECT_EQ(manifest.files[1].sha256, std::nullopt);
    EXPECT_EQ(roundTrip(manifest), manifest);
    EXPECT_EQ(tree(manifest)["pinned"], false);
    // A pinned manifest is written as before, without the key, and still needs its sizes.
    EXPECT_FALSE(tree(decodeJSON<ModelManifest>(shippedManifest)).contains("pinned"));
    EXPECT_TRUE(failsToDecode<ModelManifest>(with(json, "pinned", true), K::keyNotFound));
    EXPECT_TRUE(failsToDecode<ModelManifest>(
        with(json, "files", nlohmann::json::array({{{"path", "a"}}, {{"path", "a"}}})),
        K::dataCorrupted));
}

TEST(WarmKeyTest, RoundTripEqualityAndRequiredKeys) {
    const WarmKey key{"vell.silero-vad-v6", "2025-01", "/data/Models/VAD/silero", "24A335",
                      "cpuOnly"};
    EXPECT_EQ(roundTrip(key), key);
    auto other = key;
    other.computeUnits = "all";
    EXPECT_NE(other, key);
    EXPECT_TRUE(failsToDecode<WarmKey>(without(tree(key), "osBuild"), K::keyNotFound));
}

TEST(WarmReasonTest, RawValuesAreExact) {
    EXPECT_EQ(encodeJSON(WarmReason::launchedByLoginItem), R"("launchedByLoginItem")");
    EXPECT_EQ(decodeJSON<WarmReason>(R"("launchedByLoginItem")"), WarmReason::launchedByLoginItem);
    EXPECT_TRUE(failsToDecode<WarmReason>(R"("LaunchedByLoginItem")", K::dataCorrupted));
    EXPECT_TRUE(leadsToWarmUp(WarmReason::userRequested));
    EXPECT_FALSE(leadsToWarmUp(WarmReason::alreadyWarm));
}

} // namespace
} // namespace vell
