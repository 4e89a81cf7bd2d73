// Manifests whose folder names lead out of the models folder, or onto a folder that is not the
// model's own, installed and removed against real folders and a hub on 127.0.0.1 that would
// serve the files: nothing outside the model's own folders may appear or disappear.

#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/Network/CurlByteStreamer.hpp"
#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"
#include "VellModelStore/tests/ModelHub.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace vell {
namespace {

namespace fs = std::filesystem;
using Case = InstallEvent::Kind::Case;
using modelstore_test::collect;
using modelstore_test::TemporaryFolder;
using modelstore_test::TestFile;

const std::vector<TestFile> files = {{"weights.bin", std::string(1000, 'w')}};

// Every item below `folder`, as paths relative to it, leaving out the store's own records (a
// removal rewrites the install queue).
std::set<std::string> tree(const fs::path& folder) {
    std::set<std::string> items;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string item = fs::relative(it->path(), folder).string();
        if (item.find("/.metadata") == std::string::npos)
            items.insert(item);
    }
    return items;
}

TEST(HostileManifests, AreRefusedBeforeAnyFileIsTouched) {
    modelstore_test::ModelHub hub;
    for (const auto& file : files)
        hub.put(file.path, file.contents);

    struct Row {
        const char* name;
        const char* field;
        std::function<void(ModelManifest&, const fs::path& root)> damage;
    };
    const Row rows[] = {
        {"install folder climbing out", "installDirectoryName",
         [](ModelManifest& m, const fs::path&) {
             m.installDirectoryName = "../../../escape-install";
         }},
        {"absolute install folder", "installDirectoryName",
         [](ModelManifest& m, const fs::path& root) {
             m.installDirectoryName = (root / "absolute-install").string();
         }},
        {"empty install folder (the whole category)", "installDirectoryName",
         [](ModelManifest& m, const fs::path&) { m.installDirectoryName = ""; }},
        {"install folder '..' (the whole models folder)", "installDirectoryName",
         [](ModelManifest& m, const fs::path&) { m.installDirectoryName = ".."; }},
        {"install folder with a sub-folder", "installDirectoryName",
         [](ModelManifest& m, const fs::path&) { m.installDirectoryName = "Other/inner"; }},
        {"model identifier climbing out of staging", "modelID",
         [](ModelManifest& m, const fs::path&) { m.modelID = "../../../escape-staging"; }},
        {"model identifier '.'", "modelID",
         [](ModelManifest& m, const fs::path&) { m.modelID = "."; }},
        {"asset revision climbing out of staging", "assetRevision",
         [](ModelManifest& m, const fs::path&) {
             m.assetRevision = "../../../../escape-revision";
         }},
        {"asset revision '..'", "assetRevision",
         [](ModelManifest& m, const fs::path&) { m.assetRevision = ".."; }},
    };
    for (const auto& row : rows) {
        TemporaryFolder folder;
        const fs::path root = folder.path() / "home";
        const ModelStorePaths paths{root / "data", "Vell One"};
        // Another installed model, a copy left aside by an interrupted promotion, and a file of
        // the user's next to the data folder.
        const ModelManifest other = modelstore_test::manifestWith("vell.other", files);
        modelstore_test::writeFiles(paths.installedDirectory(other), files);
        InstallMarker(other, Date(0), false).write(paths.installedDirectory(other));
        modelstore_test::writeFile(paths.modelsRoot() / ".previous" / "Left-over" / "x.bin", "x");
        modelstore_test::writeFile(root / "documents" / "letter.txt", "dear");
        const std::set<std::string> before = tree(folder.path());

        CurlByteStreamer::Settings settings;
        settings.allowedProtocols = "http,https";
        ModelInstaller::Configuration configuration;
        configuration.paths = paths;
        configuration.streamer = std::make_shared<CurlByteStreamer>(settings);
        configuration.clock = std::make_shared<ManualClock>();
        configuration.retryPolicy = ModelInstaller::RetryPolicy::none();
        configuration.availableBytes = [] { return std::int64_t{1} << 40; };
        const auto hubSettings = hub.settings();
        configuration.urlBuilder = [hubSettings](const ManifestFile& file, const ModelManifest& m) {
            return ModelRepositoryAssetSource::url(file, m, hubSettings);
        };
        HostEnvironment host;
        host.loadsCompiledModelBundles = true;
        configuration.host = host;
        const auto installer = std::make_shared<ModelInstaller>(std::move(configuration));

        ModelManifest hostile = modelstore_test::manifestWith("vell.hostile", files);
        hostile.installDirectoryName = "Hostile";
        row.damage(hostile, root);

        const auto events = collect(installer->enqueue(hostile));
        ASSERT_EQ(events.size(), 1u) << row.name;
        ASSERT_EQ(events[0].kind.kind(), Case::failed) << row.name;
        const std::optional<ModelStoreError> error = events[0].kind.error();
        ASSERT_TRUE(error.has_value()) << row.name;
        const auto* refusal = error->get<ModelStoreError::ModelUnsupported>();
        ASSERT_NE(refusal, nullptr) << row.name;
        EXPECT_NE(refusal->reason.find(std::string("its ") + row.field + " "), std::string::npos)
            << row.name << ": " << refusal->reason;

        const ModelRemovalResult removal = blockingWait(installer->remove(hostile));
        EXPECT_EQ(removal.removedBytes, 0) << row.name;
        EXPECT_EQ(tree(folder.path()), before) << row.name;
        EXPECT_EQ(installer->preconditionFailure(hostile), events[0].kind.error()) << row.name;
    }
}

} // namespace
} // namespace vell
