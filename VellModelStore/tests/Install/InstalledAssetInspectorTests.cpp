#include "VellModelStore/Install/InstalledAssetInspector.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vell {
namespace {

namespace fs = std::filesystem;
namespace inspector = InstalledAssetInspector;
using Verdict = inspector::Verdict;
using modelstore_test::TemporaryFolder;
using modelstore_test::TestFile;

const std::vector<TestFile> threeFiles = {
    {"config.json", "{}"}, {"weights/a.bin", "aaaaaaaa"}, {"vocab.txt", "hello"}};
const Date completed(794'050'205); // 2026-03-01T09:30:05Z

TEST(InstallMarker, WritesSortedKeysWithAnISODateAndReadsBack) {
    TemporaryFolder folder;
    auto manifest = modelstore_test::manifestWith("vell.silero-vad-v6", threeFiles, "7");
    manifest.repositoryRevision = "abc123";
    const InstallMarker marker(manifest, completed, false);
    marker.write(folder.path());

    EXPECT_EQ(modelstore_test::readFile(folder.path() / ".vell-install.json"),
              R"({"adopted":false,"assetRevision":"7","completedAt":"2026-03-01T09:30:05Z",)"
              R"("fileCount":3,"modelID":"vell.silero-vad-v6","repositoryRevision":"abc123",)"
              R"("totalByteSize":15})");
    EXPECT_EQ(InstallMarker::read(folder.path()), marker);
    EXPECT_TRUE(marker.matches(manifest));
    EXPECT_TRUE(marker.identifiesAssets(manifest));
}

TEST(InstallMarker, UnreadableMarkersReadAsNone) {
    const std::string good =
        R"({"adopted":true,"assetRevision":"1","completedAt":"2026-03-01T09:30:05Z",)"
        R"("fileCount":1,"modelID":"m","repositoryRevision":"main","totalByteSize":4})";
    struct Case {
        const char* name;
        std::function<std::string()> text;
        bool readable;
    };
    auto without = [&](const char* key) {
        auto json = nlohmann::json::parse(good);
        json.erase(key);
        return json.dump();
    };
    const Case cases[] = {
        {"complete", [&] { return good; }, true},
        {"no adopted", [&] { return without("adopted"); }, false},
        {"no completedAt", [&] { return without("completedAt"); }, false},
        {"date as a number",
         [&] {
             auto json = nlohmann::json::parse(good);
             json["completedAt"] = 794050205;
             return json.dump();
         },
         false},
        {"not JSON", [] { return std::string("{"); }, false},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        modelstore_test::writeFile(folder.path() / ".vell-install.json", c.text());
        EXPECT_EQ(InstallMarker::read(folder.path()).has_value(), c.readable) << c.name;
    }
    TemporaryFolder empty;
    EXPECT_EQ(InstallMarker::read(empty.path()), std::nullopt);
}

TEST(InstalledAssetInspector, DecidesFromSizesAndTheMarker) {
    const auto manifest = modelstore_test::manifestWith("m", threeFiles);
    auto other = [&](std::function<void(InstallMarker&)> change) {
        InstallMarker marker(manifest, completed, false);
        change(marker);
        return marker;
    };
    struct Case {
        const char* name;
        std::vector<TestFile> files;
        std::optional<InstallMarker> marker;
        Verdict verdict;
        ModelAssetState state;
    };
    const Case cases[] = {
        {"empty folder", {}, std::nullopt, Verdict::absent(), ModelAssetState::absent()},
        {"two of three",
         {threeFiles[0], threeFiles[1]},
         std::nullopt,
         Verdict::partial(),
         ModelAssetState::staged()},
        {"one wrong size",
         {threeFiles[0], threeFiles[1], {"vocab.txt", "hello!"}},
         InstallMarker(manifest, completed, false),
         Verdict::partial(),
         ModelAssetState::staged()},
        {"complete, no marker", threeFiles, std::nullopt, Verdict::installedWithoutMarker(),
         ModelAssetState::cold()},
        {"complete, marker", threeFiles, InstallMarker(manifest, completed, true),
         Verdict::installed(), ModelAssetState::cold()},
        {"older revision", threeFiles, other([](auto& m) { m.assetRevision = "r0"; }),
         Verdict::supersededRevision("r0"), ModelAssetState::absent()},
        {"file count off by one", threeFiles, other([](auto& m) { m.fileCount = 4; }),
         Verdict::supersededRevision("r1"), ModelAssetState::absent()},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        modelstore_test::writeFiles(folder.path(), c.files);
        if (c.marker)
            c.marker->write(folder.path());
        EXPECT_EQ(inspector::inspect(manifest, folder.path()), c.verdict) << c.name;
        EXPECT_EQ(inspector::assetState(manifest, folder.path()), c.state) << c.name;
    }

    TemporaryFolder folder;
    const auto single = modelstore_test::manifestWith("m", {{"only.bin", "abc"}});
    modelstore_test::writeFile(folder.path() / "only.bin", "abcd");
    EXPECT_EQ(inspector::inspect(single, folder.path()), Verdict::absent());
    EXPECT_EQ(inspector::inspect(single, folder.path() / "missing"), Verdict::absent());
}

TEST(InstalledAssetInspector, LoadFailureWithdrawsOnlyAMatchingMarker) {
    const auto manifest = modelstore_test::manifestWith("m", threeFiles);
    TemporaryFolder partial;
    modelstore_test::writeFiles(partial.path(), {threeFiles[0]});
    InstallMarker(manifest, completed, false).write(partial.path());
    inspector::requireVerificationAfterLoadFailure(manifest, partial.path());
    EXPECT_TRUE(fs::exists(partial.path() / ".vell-install.json"));

    TemporaryFolder installed;
    modelstore_test::writeFiles(installed.path(), threeFiles);
    InstallMarker(manifest, completed, false).write(installed.path());
    inspector::requireVerificationAfterLoadFailure(manifest, installed.path());
    EXPECT_EQ(inspector::inspect(manifest, installed.path()), Verdict::installedWithoutMarker());
}

TEST(InstalledAssetInspector, AdoptionNeedsEveryDigestToProve) {
    struct Case {
        const char* name;
        std::vector<TestFile> manifestFiles;
        std::vector<TestFile> diskFiles;
        bool adoptable;
    };
    const std::vector<TestFile> noDigests = {{"a.bin", "aaaa", false}, {"b.bin", "bb", false}};
    const std::vector<TestFile> mixed = {{"a.bin", "aaaa"}, {"b.bin", "bb", false}};
    const Case cases[] = {
        {"all proven", threeFiles, threeFiles, true},
        {"no digests at all", noDigests, noDigests, false},
        {"undigested file differs", mixed, {{"a.bin", "aaaa"}, {"b.bin", "BB"}}, true},
        {"digested file differs", mixed, {{"a.bin", "AAAA"}, {"b.bin", "bb"}}, false},
        {"digested file missing", mixed, {{"b.bin", "bb"}}, false},
    };
    for (const auto& c : cases) {
        TemporaryFolder folder;
        modelstore_test::writeFiles(folder.path(), c.diskFiles);
        const auto manifest = modelstore_test::manifestWith("m", c.manifestFiles);
        EXPECT_EQ(blockingWait(inspector::canAdopt(manifest, folder.path())), c.adoptable)
            << c.name;
    }
}

} // namespace
} // namespace vell
