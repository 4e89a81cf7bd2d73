// Completing unpinned manifests against a model hub on 127.0.0.1, on its own and inside a real
// install into a temporary store.

#include "VellModelStore/Resolution/ModelManifestResolver.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/Installer/ModelInstaller.hpp"
#include "VellModelStore/Network/CurlByteStreamer.hpp"
#include "VellModelStore/Resolution/ShippedManifestPinning.hpp"
#include "VellModelStore/tests/Resolution/FakeModelHub.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vell {
namespace {

namespace fs = std::filesystem;
using E = ModelStoreError;
using Case = InstallEvent::Kind::Case;
using modelstore_test::collect;
using modelstore_test::FakeModelHub;
using modelstore_test::sha256Hex;
using modelstore_test::TemporaryFolder;

const std::string config = R"({"layers":2})";
const std::string weights(300'000, 'w');
const std::string vocab = "alpha\nbeta\n";

FakeModelHub::File small(std::string contents) {
    return {std::move(contents), false, std::nullopt, std::nullopt, std::nullopt};
}
FakeModelHub::File large(std::string contents) {
    return {std::move(contents), true, std::nullopt, std::nullopt, std::nullopt};
}

std::string gitBlob(const std::string& contents) {
    return modelstore_test::sha1Hex("blob " + std::to_string(contents.size()) +
                                    std::string(1, '\0') + contents);
}

ModelManifest unpinned(std::vector<std::string> paths) {
    ModelManifest manifest;
    manifest.modelID = "vell.test-model";
    manifest.assetRevision = "1";
    manifest.repository = "owner/model";
    manifest.repositoryRevision = "main";
    manifest.installDirectoryName = "Test-Model";
    manifest.runtimeKind = ModelRuntimeKind::mlx;
    manifest.pinned = false;
    for (auto& path : paths)
        manifest.files.push_back(ManifestFile{std::move(path), 0, std::nullopt, std::nullopt});
    return manifest;
}

class Resolution : public ::testing::Test {
protected:
    Resolution() {
        hub.put("config.json", small(config));
        hub.put("weights/model.bin", large(weights));
        hub.put("vocab.txt", small(vocab));
        CurlByteStreamer::Settings settings;
        settings.allowedProtocols = "http,https";
        settings.idleTimeoutSeconds = 30;
        streamer = std::make_shared<CurlByteStreamer>(settings);
    }
    ModelStorePaths paths() const { return {folder.path(), "Vell One"}; }
    std::shared_ptr<ModelManifestResolver> resolver() const {
        return std::make_shared<ModelManifestResolver>(streamer, hub.settings(),
                                                       paths().resolvedManifestsDirectory());
    }
    std::shared_ptr<ModelInstaller> installer() const {
        ModelInstaller::Configuration configuration;
        configuration.paths = paths();
        configuration.streamer = streamer;
        configuration.clock = std::make_shared<ManualClock>();
        configuration.retryPolicy = ModelInstaller::RetryPolicy::none();
        configuration.availableBytes = [] { return std::int64_t{1} << 40; };
        const auto settings = hub.settings();
        configuration.urlBuilder = [settings](const ManifestFile& file, const ModelManifest& m) {
            return ModelRepositoryAssetSource::url(file, m, settings);
        };
        configuration.host = HostEnvironment{};
        configuration.resolver = resolver();
        return std::make_shared<ModelInstaller>(std::move(configuration));
    }
    std::size_t listings() {
        const auto requests = hub.requests();
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(), [](const std::string& r) {
                return r.rfind("/api/models/owner/model/revision/", 0) == 0;
            }));
    }

    FakeModelHub hub;
    TemporaryFolder folder;
    std::shared_ptr<CurlByteStreamer> streamer;
};

TEST_F(Resolution, PinsTheCommitAndEveryFilesSizeAndDigest) {
    const ModelManifest listed =
        blockingWait(resolver()->complete(unpinned({"config.json", "weights/model.bin"})));
    EXPECT_TRUE(listed.pinned);
    EXPECT_EQ(listed.repositoryRevision, FakeModelHub::commit);
    ASSERT_EQ(listed.files.size(), 2u);
    EXPECT_EQ(listed.files[0],
              (ManifestFile{"config.json", static_cast<std::int64_t>(config.size()),
                            sha256Hex(config), std::nullopt}));
    EXPECT_EQ(listed.files[1],
              (ManifestFile{"weights/model.bin", 300'000, sha256Hex(weights), std::nullopt}));
    // The tree is asked for at the commit, recursively; only the small file is read.
    const auto requests = hub.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(),
                        std::string("/api/models/owner/model/tree/") + FakeModelHub::commit +
                            "?recursive=true"),
              requests.end());
    EXPECT_EQ(std::count_if(
                  requests.begin(), requests.end(),
                  [](const std::string& r) { return r.find("/resolve/") != std::string::npos; }),
              1);

    // No list: every file of the repository, in path order.
    const ModelManifest whole = blockingWait(resolver()->complete(unpinned({})));
    std::vector<std::string> names;
    for (const auto& file : whole.files)
        names.push_back(file.path);
    EXPECT_EQ(names, (std::vector<std::string>{"config.json", "vocab.txt", "weights/model.bin"}));

    // Below a subpath, paths are relative to it.
    auto nested = unpinned({"model.bin"});
    nested.repositorySubpath = "weights";
    const ModelManifest inner = blockingWait(resolver()->complete(nested));
    EXPECT_EQ(inner.files[0].byteSize, 300'000);
    EXPECT_EQ(inner.files[0].sha256, sha256Hex(weights));
}

TEST_F(Resolution, RefusesWhatTheHubCannotProve) {
    struct Row {
        const char* name;
        std::function<void(FakeModelHub&, ModelManifest&)> arrange;
        E expected;
    };
    const Row rows[] = {
        {"a listed file the hub lacks",
         [](FakeModelHub& h, ModelManifest&) { h.remove("config.json"); },
         E::ModelUnsupported{
             "vell.test-model",
             std::string("The model hub has no file \"config.json\" in owner/model at ") +
                 FakeModelHub::commit + "."}},
        {"a small file listed with another size",
         [](FakeModelHub& h, ModelManifest&) {
             auto lying = small(config);
             lying.listedSize = 5;
             h.put("config.json", lying);
         },
         E::SizeMismatch{"config.json", 5, static_cast<std::int64_t>(config.size())}},
        {"a small file whose bytes changed since it was listed",
         [](FakeModelHub& h, ModelManifest&) {
             FakeModelHub::File changed = small(config);
             changed.served = R"({"layers":3})";
             h.put("config.json", changed);
         },
         E::ChecksumMismatch{"config.json", gitBlob(config), gitBlob(R"({"layers":3})")}},
        {"a revision the hub does not know",
         [](FakeModelHub&, ModelManifest& m) { m.repositoryRevision = "nightly"; },
         E::HTTPStatus{404, std::nullopt}},
    };
    for (const auto& row : rows) {
        hub.put("config.json", small(config));
        ModelManifest manifest = unpinned({"config.json", "weights/model.bin"});
        row.arrange(hub, manifest);
        try {
            (void)blockingWait(resolver()->resolve(manifest));
            ADD_FAILURE() << row.name;
        } catch (const ModelStoreError& error) {
            EXPECT_EQ(error, row.expected) << row.name << ": " << error.what();
        }
        // Nothing is kept of a failed completion.
        EXPECT_EQ(resolver()->stored(manifest), std::nullopt) << row.name;
    }
}

TEST_F(Resolution, AsksTheHubOnceAndKeepsTheCompletion) {
    const ModelManifest shipped = unpinned({"config.json", "weights/model.bin"});
    const ModelManifest first = blockingWait(resolver()->resolve(shipped));
    EXPECT_EQ(listings(), 1u);
    // Later calls, from a new resolver as after a restart, use the kept copy, even when the
    // hub has moved on.
    hub.put("config.json", small(R"({"layers":9})"));
    EXPECT_EQ(blockingWait(resolver()->resolve(shipped)), first);
    EXPECT_EQ(resolver()->stored(shipped), first);
    EXPECT_EQ(resolver()->overlay({{shipped.modelID, shipped}}).at(shipped.modelID), first);
    EXPECT_EQ(listings(), 1u);
    // A changed shipped manifest is completed again.
    ModelManifest next = shipped;
    next.assetRevision = "2";
    EXPECT_EQ(resolver()->stored(next), std::nullopt);
    EXPECT_EQ(blockingWait(resolver()->resolve(next)).files[0].sha256,
              sha256Hex(R"({"layers":9})"));
    EXPECT_EQ(listings(), 2u);
    // A pinned manifest never asks.
    EXPECT_EQ(blockingWait(resolver()->resolve(first)), first);
    EXPECT_EQ(listings(), 2u);
}

TEST_F(Resolution, AnInstallCompletesItsManifestThenRunsAsAPinnedOne) {
    const ModelManifest shipped = unpinned({"config.json", "weights/model.bin", "vocab.txt"});
    const auto subject = installer();
    const auto events = collect(subject->enqueue(shipped));
    ASSERT_FALSE(events.empty());
    ASSERT_EQ(events.back().kind.kind(), Case::promoted) << events.back().kind.error()->what();
    const ModelManifest pinned = *resolver()->stored(shipped);
    const fs::path live = paths().installedDirectory(pinned);
    EXPECT_EQ(modelstore_test::readFile(live / "weights/model.bin"), weights);
    ASSERT_TRUE(InstallMarker::read(live).has_value());
    EXPECT_TRUE(InstallMarker::read(live)->matches(pinned));
    // Asked again, the model is installed: judged by the kept manifest, without the hub.
    EXPECT_EQ(blockingWait(subject->installedState(shipped)), ModelAssetState::cold());
    const auto again = collect(installer()->enqueue(shipped));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].kind.kind(), Case::promoted);
    EXPECT_EQ(listings(), 1u);
}

TEST_F(Resolution, AHubWhoseFilesDisagreeWithItsListingIsCaughtBeforePromotion) {
    struct Row {
        const char* name;
        FakeModelHub::File weightsFile;
        Case expected;
    };
    FakeModelHub::File smaller = large(weights);
    smaller.listedSize = 299'000;
    FakeModelHub::File changed = large(weights);
    changed.served = std::string(300'000, 'x');
    const Row rows[] = {
        {"a large file listed smaller than it is", smaller, Case::failed},
        {"a large file whose bytes are not the listed ones", changed, Case::failed},
    };
    for (const auto& row : rows) {
        TemporaryFolder store;
        hub.put("weights/model.bin", row.weightsFile);
        ModelInstaller::Configuration configuration;
        configuration.paths = {store.path(), "Vell One"};
        configuration.streamer = streamer;
        configuration.clock = std::make_shared<ManualClock>();
        configuration.retryPolicy = ModelInstaller::RetryPolicy::none();
        configuration.availableBytes = [] { return std::int64_t{1} << 40; };
        const auto settings = hub.settings();
        configuration.urlBuilder = [settings](const ManifestFile& file, const ModelManifest& m) {
            return ModelRepositoryAssetSource::url(file, m, settings);
        };
        configuration.host = HostEnvironment{};
        configuration.resolver = std::make_shared<ModelManifestResolver>(
            streamer, settings, configuration.paths.resolvedManifestsDirectory());
        const ModelStorePaths storePaths = configuration.paths;
        const auto subject = std::make_shared<ModelInstaller>(std::move(configuration));
        const ModelManifest shipped = unpinned({"config.json", "weights/model.bin"});
        const auto events = collect(subject->enqueue(shipped));
        ASSERT_FALSE(events.empty()) << row.name;
        EXPECT_EQ(events.back().kind.kind(), row.expected) << row.name;
        const auto error = events.back().kind.error();
        ASSERT_TRUE(error.has_value()) << row.name;
        EXPECT_TRUE(error->kind() == E::Case::incompleteInstall ||
                    error->kind() == E::Case::checksumMismatch ||
                    error->kind() == E::Case::sizeMismatch)
            << row.name << ": " << error->what();
        EXPECT_FALSE(fs::exists(storePaths.installedDirectory(shipped))) << row.name;
    }
}

// The maintainer's pinning of a resource folder: unpinned manifests are written back pinned,
// exactly as an install would complete them; pinned ones and failures leave their file alone.
TEST_F(Resolution, PinningAFolderWritesBackWhatTheHubSays) {
    const fs::path shipped = folder.path() / "ModelManifests";
    ModelManifest missing = unpinned({"config.json", "absent.bin"});
    missing.modelID = "vell.missing";
    ModelManifest pinnedAlready = unpinned({});
    pinnedAlready.modelID = "vell.pinned";
    pinnedAlready.pinned = true;
    pinnedAlready.files = {{"a.bin", 3, sha256Hex("abc"), std::nullopt}};
    const std::string pinnedText = encodeJSON(pinnedAlready);
    modelstore_test::writeFile(shipped / "a-model.json",
                               encodeJSON(unpinned({"config.json", "weights/model.bin"})));
    modelstore_test::writeFile(shipped / "b-missing.json", encodeJSON(missing));
    modelstore_test::writeFile(shipped / "c-pinned.json", pinnedText);
    modelstore_test::writeFile(shipped / "d-broken.json", R"({"modelID": "x"})");

    const ModelManifestResolver hubOnly(streamer, hub.settings(), {});
    const auto outcomes = blockingWait(ShippedManifestPinning::pinFolder(shipped, hubOnly));
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes[0].fileName, "a-model.json");
    EXPECT_EQ(outcomes[0].failure, std::nullopt);
    ASSERT_TRUE(outcomes[0].pinned.has_value());
    const auto written =
        decodeJSON<ModelManifest>(modelstore_test::readFile(shipped / "a-model.json"));
    EXPECT_EQ(written, *outcomes[0].pinned);
    EXPECT_EQ(written,
              blockingWait(hubOnly.complete(unpinned({"config.json", "weights/model.bin"}))));
    EXPECT_TRUE(written.pinned);
    EXPECT_EQ(written.files[1].sha256, sha256Hex(weights));

    ASSERT_TRUE(outcomes[1].failure.has_value());
    EXPECT_NE(outcomes[1].failure->find("absent.bin"), std::string::npos) << *outcomes[1].failure;
    EXPECT_FALSE(
        decodeJSON<ModelManifest>(modelstore_test::readFile(shipped / "b-missing.json")).pinned);
    EXPECT_EQ(outcomes[2].failure, std::nullopt);
    EXPECT_EQ(outcomes[2].pinned, std::nullopt);
    EXPECT_EQ(modelstore_test::readFile(shipped / "c-pinned.json"), pinnedText);
    ASSERT_TRUE(outcomes[3].failure.has_value());
    EXPECT_NE(outcomes[3].failure->find("keyNotFound at assetRevision"), std::string::npos)
        << *outcomes[3].failure;
}

} // namespace
} // namespace vell
