#include "VellModelStore/Registry/AvailabilityRegistry.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

namespace fs = std::filesystem;
using S = ModelAssetState;
using Event = ModelAvailabilityEvent;
using modelstore_test::TemporaryFolder;
using modelstore_test::TestFile;

const std::vector<TestFile> files = {{"a.bin", "aaaa"}, {"b.bin", "bbbbbb"}};

class Registry : public ::testing::Test {
protected:
    Registry() {
        manifest = modelstore_test::manifestWith("vell.m", files);
        registry = std::make_shared<AvailabilityRegistry>(paths, clock,
                                                          [] { return std::string("build-1"); });
        blockingWait(registry->registerManifests({manifest}));
    }

    // Reads `count` maps from a subscription.
    static std::vector<ModelAvailabilityMap> read(AsyncStream<ModelAvailabilityMap>& stream,
                                                  int count) {
        auto reader = [&]() -> Task<std::vector<ModelAvailabilityMap>> {
            std::vector<ModelAvailabilityMap> maps;
            for (int i = 0; i < count; ++i)
                maps.push_back(*co_await stream.next());
            co_return maps;
        };
        return blockingWait(reader());
    }
    std::shared_ptr<AsyncStream<ModelAvailabilityMap>> subscribe() {
        auto opening = [this]() -> Task<std::shared_ptr<AsyncStream<ModelAvailabilityMap>>> {
            auto stream = co_await registry->updates();
            co_return std::make_shared<AsyncStream<ModelAvailabilityMap>>(std::move(stream));
        };
        return blockingWait(opening());
    }
    WarmKey currentKey() const {
        return {"vell.m", "r1", paths.installedDirectory(manifest).string(), "build-1", "all"};
    }

    TemporaryFolder folder;
    ModelStorePaths paths{folder.path(), "Vell One"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1000);
    ModelManifest manifest;
    std::shared_ptr<AvailabilityRegistry> registry;
};

TEST_F(Registry, SubscribersGetTheCurrentMapThenEveryChangeOnce) {
    auto first = subscribe();
    blockingWait(registry->apply(Event::observed("vell.m", S::cold(), Date(5))));
    const auto afterObservation = blockingWait(registry->snapshot());
    auto second = subscribe();
    blockingWait(registry->apply(Event::observed("vell.m", S::cold(), Date(5)))); // changes nothing
    blockingWait(registry->applyWarmed({})); // publishes as it is
    blockingWait(registry->apply(Event::removed("vell.m")));
    const auto afterRemoval = blockingWait(registry->snapshot());

    EXPECT_EQ(read(*first, 4), (std::vector<ModelAvailabilityMap>{
                                   {}, afterObservation, afterObservation, afterRemoval}));
    EXPECT_EQ(read(*second, 3), (std::vector<ModelAvailabilityMap>{
                                    afterObservation, afterObservation, afterRemoval}));
}

TEST_F(Registry, RefreshObservesTheDiskWithoutDisturbingWorkInProgress) {
    struct Case {
        const char* name;
        std::function<void()> before; // events applied first
        std::vector<TestFile> onDisk;
        bool marked;
        S::Case expected;
    };
    auto apply = [this](Event event) { blockingWait(registry->apply(std::move(event))); };
    auto warm = [&] {
        apply(Event::observed("vell.m", S::cold(), Date(1)));
        blockingWait(registry->applyWarmed({{"vell.m", WarmRecord{currentKey(), Date(2), 1.5}}}));
    };
    const Case cases[] = {
        {"downloading, folder absent",
         [&] {
             apply(Event::install(
                 {"vell.m", "r1", UUID::random(), InstallEvent::Kind::began(10, 2), std::nullopt}));
         },
         {},
         false,
         S::Case::downloading},
        {"warm, folder complete", warm, files, true, S::Case::warm},
        {"warm, a file lost", warm, {files[0]}, true, S::Case::staged},
        {"warm, folder gone", warm, {}, false, S::Case::absent},
        {"failed, folder complete",
         [&] { apply(Event::loadFailed("vell.m", ModelStoreError::DiskFull{})); }, files, false,
         S::Case::cold},
    };
    for (const auto& c : cases) {
        registry = std::make_shared<AvailabilityRegistry>(paths, clock,
                                                          [] { return std::string("build-1"); });
        blockingWait(registry->registerManifests({manifest}));
        fs::remove_all(paths.modelsRoot());
        modelstore_test::writeFiles(paths.installedDirectory(manifest), files);
        c.before();
        fs::remove_all(paths.modelsRoot());
        modelstore_test::writeFiles(paths.installedDirectory(manifest), c.onDisk);
        if (c.marked)
            InstallMarker(manifest, Date(0), false).write(paths.installedDirectory(manifest));
        clock->advance(10);

        const auto map = blockingWait(registry->refreshFromDisk(std::nullopt));
        EXPECT_EQ(map.state("vell.m").kind(), c.expected) << c.name;
        EXPECT_EQ(map["vell.m"].lastVerifiedAt, Date(clock->now())) << c.name;
    }
    // Unknown identifiers are passed over.
    const auto unchanged = blockingWait(registry->snapshot());
    EXPECT_EQ(blockingWait(registry->refreshFromDisk(std::vector<std::string>{"vell.unknown"})),
              unchanged);
}

TEST_F(Registry, WarmRecordsAreAdoptedOnlyForInstalledModelsOnThisMachine) {
    struct Case {
        const char* name;
        S observed;
        std::function<void(WarmKey&)> change;
        bool adopted;
    };
    const Case cases[] = {
        {"matching, cold", S::cold(), [](WarmKey&) {}, true},
        {"matching, staged", S::staged(), [](WarmKey&) {}, false},
        {"other system build", S::cold(), [](WarmKey& k) { k.osBuild = "build-0"; }, false},
        {"other revision", S::cold(), [](WarmKey& k) { k.assetRevision = "r0"; }, false},
        {"moved folder", S::cold(), [](WarmKey& k) { k.absolutePath += "-old"; }, false},
    };
    for (const auto& c : cases) {
        registry = std::make_shared<AvailabilityRegistry>(paths, clock,
                                                          [] { return std::string("build-1"); });
        blockingWait(registry->registerManifests({manifest}));
        blockingWait(registry->apply(Event::observed("vell.m", c.observed, Date(7))));
        WarmKey key = currentKey();
        c.change(key);
        blockingWait(registry->applyWarmed(
            {{"vell.m", WarmRecord{key, Date(3), 2.5}}, {"vell.unknown", WarmRecord{}}}));
        const auto entry = blockingWait(registry->snapshot())["vell.m"];
        if (c.adopted) {
            EXPECT_EQ(entry.state, S::warm(key)) << c.name;
            EXPECT_EQ(entry.observedWarmDuration, 2.5) << c.name;
            EXPECT_EQ(entry.lastVerifiedAt, Date(7)) << c.name;
        } else {
            EXPECT_EQ(entry.state, c.observed) << c.name;
        }
    }
}

TEST_F(Registry, LaterManifestsReplaceEarlierOnes) {
    auto newer = manifest;
    newer.assetRevision = "r2";
    blockingWait(registry->registerManifests({manifest, newer}));
    EXPECT_EQ(blockingWait(registry->manifest("vell.m")), newer);
    EXPECT_EQ(blockingWait(registry->manifest("vell.none")), std::nullopt);
    EXPECT_TRUE(blockingWait(registry->snapshot()).entries.empty());
}

TEST(DeferredFailureClassifier, MapsEveryJobErrorToAStoreError) {
    using E = ModelStoreError;
    auto from = [](auto error) { return std::make_exception_ptr(error); };
    struct Row {
        const char* name;
        std::exception_ptr error;
        E expected;
    };
    const Row rows[] = {
        {"store error", from(E(E::HTTPStatus{503, 2.0})), E::HTTPStatus{503, 2.0}},
        {"cancellation", from(CancellationError()), E::Cancelled{}},
        {"model unavailable", from(VellError::modelUnavailable("vell.m", std::nullopt)),
         E::ModelNotLoaded{"vell.m"}},
        {"vocabulary",
         from(VellError::vocabularyFailure("vell.m", VocabularyMechanism::none, "rev",
                                           "too many terms", std::nullopt)),
         E::ModelUnsupported{"vell.m", "too many terms"}},
        {"no speech", from(VellError::noSpeechDetected()),
         E::AudioUnusable{VellError::noSpeechDetected().errorDescription()}},
        {"other app error", from(VellError::microphonePermissionDenied()), E::Transport{-1, true}},
        {"transfer time-out",
         from(PlatformError(std::string(PlatformError::curlDomain), 28, "timeout")),
         E::Transport{-1, true}},
        {"anything", from(std::runtime_error("x")), E::Transport{-1, true}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DeferredFailureClassifier::classify(row.error), row.expected) << row.name;
    }
}

} // namespace
} // namespace vell
