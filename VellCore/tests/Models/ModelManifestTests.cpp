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
