#include "VellModelStore/Installer/InstallQueueStore.hpp"

#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

namespace fs = std::filesystem;
using modelstore_test::TemporaryFolder;

TEST(InstallQueueStore, WritesACompactSortedArrayAndReadsItBack) {
    TemporaryFolder folder;
    const InstallQueueStore store(folder.path() / "Models/.metadata");
    EXPECT_EQ(store.fileURL, folder.path() / "Models/.metadata/install-queue.json");
    EXPECT_TRUE(store.load().empty());

    store.save({});
    EXPECT_EQ(modelstore_test::readFile(store.fileURL), "[]");

    auto first = modelstore_test::manifestWith("vell.a", {{"a.bin", "aa", false}});
    auto second = modelstore_test::manifestWith("vell.b", {{"b.bin", "b"}});
    second.runtimeKind = ModelRuntimeKind::mlx;
    store.save({first, second});
    const std::string text = modelstore_test::readFile(store.fileURL);
    EXPECT_EQ(
        text.rfind(
            R"([{"assetRevision":"r1","computeUnitsPolicy":"all","files":[{"byteSize":2,"path":"a.bin"}],)",
            0),
        0u)
        << text;
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find("runtimeKind"), text.rfind("runtimeKind")); // only the second has one
    EXPECT_EQ(store.load(), (std::vector<ModelManifest>{first, second}));
}

TEST(InstallQueueStore, AnyUnreadableElementEmptiesTheQueue) {
    TemporaryFolder folder;
    const InstallQueueStore store(folder.path());
    const auto good = modelstore_test::manifestWith("vell.a", {{"a.bin", "aa"}});
    store.save({good});
    const std::string valid = modelstore_test::readFile(store.fileURL);
    for (const std::string& text : {valid.substr(0, valid.size() - 1) + R"(,{"modelID":"x"}])",
                                    std::string("{"), std::string(R"({"not":"an array"})")}) {
        modelstore_test::writeFile(store.fileURL, text);
        EXPECT_TRUE(store.load().empty()) << text;
    }
}

TEST(InstallQueueStore, WriteFailuresAreSwallowed) {
    TemporaryFolder folder;
    // The metadata folder's place is taken by a file, so nothing can be written there.
    modelstore_test::writeFile(folder.path() / "meta", "in the way");
    const InstallQueueStore store(folder.path() / "meta");
    EXPECT_NO_THROW(store.save({modelstore_test::manifestWith("vell.a", {{"a.bin", "aa"}})}));
    EXPECT_TRUE(store.load().empty());
    EXPECT_EQ(modelstore_test::readFile(folder.path() / "meta"), "in the way");
}

} // namespace
} // namespace vell
