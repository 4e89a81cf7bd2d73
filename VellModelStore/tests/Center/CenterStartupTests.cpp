// Start-up and publication: manifests, the first scan, the queue restore, job recovery and the
// observers that keep the published values current.

#include "VellModelStore/tests/Center/CenterFixture.hpp"

#include "VellCore/Foundation/Error.hpp"

namespace vell::center_test {
namespace {

namespace fs = std::filesystem;
using State = ModelAssetState::Case;

TranscriptionJob makeJob(double createdAt) {
    TranscriptionJob job;
    job.id = UUID::random();
    job.audio.fileURL = URL::fileURL("/recordings/note.caf");
    job.audio.duration = 3;
    job.createdAt = Date(createdAt);
    job.modelID = "vell.asr";
    job.assetRevision = "r1";
    job.language = "en";
    job.status = TranscriptionJobStatus::pending();
    job.mayAutoInsert = false;
    return job;
}

class CenterStartup : public CenterFixture {};

TEST_F(CenterStartup, ScansTheStorePublishesAvailabilityAndStartsOnlyOnce) {
    const auto installed = model("vell.asr");
    const auto missing = model("vell.vad");
    installOnDisk(installed);
    startedCenter({installed, missing});

    EXPECT_EQ(stateOf("vell.asr"), State::cold);
    EXPECT_EQ(stateOf("vell.vad"), State::absent);
    EXPECT_EQ(center->manifests().size(), 2u);
    EXPECT_EQ(center->ambient.value(), std::nullopt);
    EXPECT_EQ(center->deferredJobCount.value(), 0);
    EXPECT_EQ(runPendingJobsCalls, 0); // nothing recovered
    const auto bookkeeping = center->bookkeeping();
    EXPECT_EQ(bookkeeping.observers, 6u);
    EXPECT_TRUE(bookkeeping.initialScan);

    // A second start, with the other flag, changes nothing.
    center->start(true);
    settle();
    EXPECT_FALSE(center->launchedByLoginItem());
    EXPECT_EQ(center->bookkeeping().observers, 6u);
}

TEST_F(CenterStartup, AFailedManifestLoadPublishesItsTextAndStartsNothing) {
    makeCenter({});
    int loads = 0;
    std::vector<std::string> kinds;
    ModelAvailabilityCenter::Environment environment;
    environment.log = [&kinds](std::string_view k, std::string_view) { kinds.emplace_back(k); };
    center = std::make_shared<ModelAvailabilityCenter>(
        main, paths, actors, environment, std::nullopt,
        [&loads]() -> ModelAvailabilityCenter::ManifestsByID {
            ++loads;
            throw Error("The bundled model manifests could not be read.");
        });
    center->start(true);
    center->start(false);
    settle();

    EXPECT_EQ(loads, 1);
    EXPECT_EQ(center->manifestFailure.value(), "The bundled model manifests could not be read.");
    EXPECT_EQ(kinds, std::vector<std::string>{"model_manifests_unavailable"});
    const auto bookkeeping = center->bookkeeping();
    EXPECT_EQ(bookkeeping.observers, 0u);
    EXPECT_FALSE(bookkeeping.initialScan);
    EXPECT_FALSE(center->launchedByLoginItem());
    EXPECT_TRUE(center->manifests().empty());
    // Without manifests nothing can be asked for.
    EXPECT_FALSE(center->install("vell.asr"));
    EXPECT_EQ(center->assetRevision("vell.asr"), "unpinned");
}

TEST_F(CenterStartup, AnOverrideIsUsedInsteadOfTheLoader) {
    makeCenter({});
    bool loaderCalled = false;
    const auto only = model("vell.asr");
    center = std::make_shared<ModelAvailabilityCenter>(
        main, paths, actors, ModelAvailabilityCenter::Environment{},
        ModelAvailabilityCenter::ManifestsByID{{"vell.asr", only}},
        [&loaderCalled]() -> ModelAvailabilityCenter::ManifestsByID {
            loaderCalled = true;
            return {};
        });
    center->start(false);
    settle();
    EXPECT_FALSE(loaderCalled);
    EXPECT_EQ(center->manifest("vell.asr"), only);
    EXPECT_EQ(center->assetRevision("vell.asr"), "r1");
}

TEST_F(CenterStartup, RestoresTheQueueExceptModelsWishedAbsent) {
    const auto wanted = model("vell.wanted");
    const auto unwanted = model("vell.unwanted");
    // A queue left by the last launch.
    InstallQueueStore(paths.metadataDirectory()).save({wanted, unwanted});
    makeCenter({wanted, unwanted});
    center->setAutomaticInstallDesired(false, "vell.unwanted");
    EXPECT_TRUE(center->bookkeeping().automaticInstallReconciliationTasks.empty()); // only recorded
    center->start(false);

    ASSERT_TRUE(pumpUntil([&] {
        return center->isInstalled("vell.wanted") && center->bookkeeping().installTasks.empty();
    })) << ::testing::PrintToString(stateOf("vell.wanted"))
        << ", requests: " << ::testing::PrintToString(hub.requests());
    settle();
    EXPECT_TRUE(fs::exists(liveFolder(wanted)));
    EXPECT_FALSE(fs::exists(liveFolder(unwanted)));
    EXPECT_EQ(stateOf("vell.unwanted"), State::absent);
    for (const auto& request : hub.requests())
        EXPECT_EQ(request.find("vell.unwanted"), std::string::npos);
    EXPECT_TRUE(center->bookkeeping().automaticInstallReconciliationTasks.empty());
}

TEST_F(CenterStartup, RecoveredAndAnnouncedJobsReachTheCountAndTheRunner) {
    makeCenter({});
    // One job left pending by the last launch.
    auto seed = [](std::shared_ptr<TranscriptionJobStore> store,
                   TranscriptionJob job) -> Task<void> {
        (void)co_await store->enqueue(std::move(job), true);
    };
    run(seed(actors.jobs, makeJob(10)));
    startedCenter({});
    ASSERT_TRUE(pumpUntil([&] { return runPendingJobsCalls == 1; }));
    EXPECT_EQ(center->deferredJobCount.value(), 1);
    EXPECT_EQ(runPendingJobsCalls, 1);

    struct Case {
        const char* name;
        std::function<Task<void>(std::shared_ptr<TranscriptionJobStore>)> act;
        std::int64_t count;
        int runs;
    };
    const TranscriptionJob second = makeJob(20);
    const std::vector<Case> cases = {
        {"enqueued calls the runner",
         [second](auto store) -> Task<void> { (void)co_await store->enqueue(second, false); }, 2,
         1},
        {"started only counts",
         [second](auto store) -> Task<void> { co_await store->markRunning(second.id); }, 1, 0},
        {"completed only counts",
         [second](auto store) -> Task<void> { co_await store->markCompleted(second.id, 5); }, 1, 0},
    };
    for (const auto& c : cases) {
        const int before = runPendingJobsCalls;
        run(c.act(actors.jobs));
        EXPECT_TRUE(pumpUntil([&] { return center->deferredJobCount.value() == c.count; }))
            << c.name;
        settle();
        EXPECT_EQ(center->deferredJobCount.value(), c.count) << c.name;
        EXPECT_EQ(runPendingJobsCalls - before, c.runs) << c.name;
    }
}

TEST_F(CenterStartup, EveryRegistryMapIsPublishedWithItsSummary) {
    const auto asr = model("vell.asr");
    startedCenter({asr});
    std::vector<State> seen;
    auto subscription = center->availability.subscribe(
        [&seen](const ModelAvailabilityMap& map) { seen.push_back(map.state("vell.asr").kind()); });

    InstallEvent queued{"vell.asr", "r1", UUID::random(), InstallEvent::Kind::queued(),
                        std::nullopt};
    apply(ModelAvailabilityEvent::install(queued));
    EXPECT_EQ(seen, std::vector<State>{State::downloading});
    ASSERT_TRUE(center->ambient.value().has_value());
    EXPECT_EQ(center->ambient.value()->kind, PreparationSummary::Kind::downloading);
    EXPECT_EQ(center->ambient.value()->modelID, "vell.asr");

    InstallEvent failed{"vell.asr", "r1", UUID::random(),
                        InstallEvent::Kind::failed(ModelStoreError(ModelStoreError::DiskFull{})),
                        std::nullopt};
    apply(ModelAvailabilityEvent::install(failed));
    EXPECT_EQ(center->ambient.value()->kind, PreparationSummary::Kind::failed);
}

} // namespace
} // namespace vell::center_test
