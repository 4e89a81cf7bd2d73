// Cancelling installs with their orphaned resources, repairing a model that failed to load,
// and removing downloaded models.

#include "VellModelStore/tests/Center/CenterFixture.hpp"

#include "VellModelStore/Install/InstallMarker.hpp"

#include <unistd.h>

namespace vell::center_test {
namespace {

namespace fs = std::filesystem;
using State = ModelAssetState::Case;
using modelstore_test::Answer;

class CenterRemoval : public CenterFixture {
protected:
    CenterRemoval() {
        asr = model("vell.asr", {"vell.booster"});
        other = model("vell.other", {"vell.booster"});
        booster = model("vell.booster");
    }
    std::vector<ModelManifest> all() const { return {asr, other, booster}; }
    InstallEvent event(const std::string& id, InstallEvent::Kind kind) {
        return InstallEvent{id, "r1", UUID::random(), std::move(kind), std::nullopt};
    }
    ModelManifest asr, other, booster;
};

TEST_F(CenterRemoval, CancellingTakesAlongOnlyResourcesNoOtherModelNeeds) {
    struct Case {
        const char* name;
        bool otherInstalled;
        State boosterAfter;
    };
    const std::vector<Case> cases = {
        {"resource shared with an installed model", true, State::downloading},
        {"resource needed only by absent models", false, State::absent},
    };
    for (const auto& c : cases) {
        freshStore();
        if (c.otherInstalled) {
            installOnDisk(other);
            // The launch asks for the missing resource; let that attempt fail.
            hub.script("vell.booster.bin", {Answer::withStatus(404)});
        }
        startedCenter(all());
        // Installs restored from the last launch: queued, no task of this center.
        apply(ModelAvailabilityEvent::install(event("vell.asr", InstallEvent::Kind::queued())));
        apply(ModelAvailabilityEvent::install(event("vell.booster", InstallEvent::Kind::queued())));

        center->cancelInstall("vell.asr");
        EXPECT_TRUE(center->bookkeeping().pendingInstallCancellation) << c.name;
        ASSERT_TRUE(pumpUntil([&] { return !center->bookkeeping().pendingInstallCancellation; }))
            << c.name;
        settle();
        EXPECT_EQ(stateOf("vell.asr"), State::absent) << c.name;
        EXPECT_EQ(stateOf("vell.booster"), c.boosterAfter) << c.name;
        EXPECT_FALSE(center->bookkeeping().pendingInstallCancellation) << c.name;
    }
}

TEST_F(CenterRemoval, CancellingTheFirstMemberEndsTheWholeSequence) {
    hub.script("vell.asr.bin", {Answer::stall()});
    startedCenter(all());
    EXPECT_TRUE(center->install("vell.asr"));
    ASSERT_TRUE(pumpUntil([&] { return hub.requests().size() == 1; }));

    center->cancelInstall("vell.asr");
    EXPECT_TRUE(center->bookkeeping().installTasks.empty()); // both members, before any await
    ASSERT_TRUE(pumpUntil([&] {
        return runPendingJobsCalls == 1 && !center->bookkeeping().pendingInstallCancellation;
    }));
    settle();
    EXPECT_EQ(hub.requests().size(), 1u); // the resource was never asked for
    EXPECT_EQ(stateOf("vell.asr"), State::absent);
    EXPECT_EQ(stateOf("vell.booster"), State::absent);
    EXPECT_FALSE(fs::exists(liveFolder(asr)));
    EXPECT_EQ(runPendingJobsCalls, 1);
    EXPECT_TRUE(reports.empty()); // a cancellation is no failure
}

TEST_F(CenterRemoval, ARepairReprovesTheFilesAndReinstallsOnlyTheModel) {
    installOnDisk(asr);
    installOnDisk(booster);
    startedCenter(all());
    ASSERT_EQ(stateOf("vell.asr"), State::cold);
    std::vector<State> seen;
    auto subscription = center->availability.subscribe(
        [&seen](const ModelAvailabilityMap& map) { seen.push_back(map.state("vell.asr").kind()); });

    EXPECT_FALSE(center->repairAfterLoadFailure("vell.unknown"));
    EXPECT_TRUE(center->repairAfterLoadFailure("vell.asr"));
    EXPECT_TRUE(center->repairAfterLoadFailure("vell.asr")); // already repairing: nothing new
    EXPECT_EQ(center->bookkeeping().repairTasks, std::set<std::string>{"vell.asr"});
    ASSERT_TRUE(pumpUntil([&] {
        return center->bookkeeping().repairTasks.empty() &&
               center->bookkeeping().installTasks.empty();
    }));
    settle();

    EXPECT_NE(std::find(seen.begin(), seen.end(), State::staged), seen.end());
    EXPECT_EQ(stateOf("vell.asr"), State::warm);
    EXPECT_TRUE(hub.requests().empty()); // proven by digest, not downloaded
    const auto marker = InstallMarker::read(liveFolder(asr));
    ASSERT_TRUE(marker.has_value());
    EXPECT_TRUE(marker->adopted);
    // Coupled resources are not part of a repair.
    EXPECT_FALSE(InstallMarker::read(liveFolder(booster))->adopted);
}

TEST_F(CenterRemoval, ARepairThatCannotRemoveTheMarkerMarksTheModelFailed) {
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind the superuser";
    installOnDisk(asr);
    installOnDisk(booster);
    startedCenter(all());
    fs::permissions(liveFolder(asr), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(center->repairAfterLoadFailure("vell.asr"));
    settle();
    fs::permissions(liveFolder(asr), fs::perms::owner_all);
    EXPECT_EQ(stateOf("vell.asr"), State::failed);
    EXPECT_EQ(
        logged("model_repair_failed"),
        (std::vector<Logged>{{"model_repair_failed", "model=vell.asr class=markerInvalidation"}}));
    EXPECT_TRUE(center->bookkeeping().repairTasks.empty());
    EXPECT_TRUE(center->bookkeeping().installTasks.empty());
}

TEST_F(CenterRemoval, ResourcesNeedRepairOnlyWhenBrokenAndNotBeingFixed) {
    installOnDisk(asr);
    // The launch asks for the missing resource; let that attempt fail.
    hub.script("vell.booster.bin", {Answer::withStatus(404)});
    startedCenter(all());
    struct Case {
        const char* name;
        std::optional<InstallEvent::Kind> boosterEvent;
        bool needsRepair;
    };
    const std::vector<Case> cases = {
        {"failed", InstallEvent::Kind::failed(ModelStoreError(ModelStoreError::DiskFull{})), true},
        {"downloading", InstallEvent::Kind::queued(), false},
        {"staged", InstallEvent::Kind::verifying(), false},
        {"absent", InstallEvent::Kind::cancelled(), true},
    };
    ASSERT_TRUE(pumpUntil([&] {
        return center->bookkeeping().installTasks.empty() &&
               stateOf("vell.booster") == State::failed;
    }));
    for (const auto& c : cases) {
        apply(ModelAvailabilityEvent::install(event("vell.booster", *c.boosterEvent)));
        EXPECT_EQ(center->coupledResourcesNeedRepair("vell.asr"), c.needsRepair) << c.name;
    }
    EXPECT_FALSE(center->coupledResourcesNeedRepair("vell.other")); // not installed
    EXPECT_TRUE(center->repairAfterLoadFailure("vell.booster"));
    EXPECT_FALSE(center->coupledResourcesNeedRepair("vell.asr")); // being repaired
}

TEST_F(CenterRemoval, RemovingTakesAlongOrphanedResourcesAndEndsTheMark) {
    for (const auto& m : all())
        installOnDisk(m);
    startedCenter(all());

    EXPECT_FALSE(center->beginRemoval("vell.unknown"));
    EXPECT_TRUE(center->beginRemoval("vell.asr"));
    EXPECT_FALSE(center->beginRemoval("vell.asr"));
    // The other model still needs the resource.
    const auto first = run(center->removeDownloadedModel("vell.asr"));
    EXPECT_GT(first.removedBytes, 0);
    EXPECT_EQ(first.failedItemCount, 0);
    EXPECT_FALSE(fs::exists(liveFolder(asr)));
    EXPECT_TRUE(fs::exists(liveFolder(booster)));
    settle();
    EXPECT_EQ(stateOf("vell.asr"), State::absent);
    EXPECT_TRUE(center->bookkeeping().removingModelIDs.empty());

    // Now the resource is an orphan and goes too; the bytes of both are counted.
    const auto size = [](const fs::path& folder) {
        std::int64_t total = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                total += static_cast<std::int64_t>(entry.file_size());
        }
        return total;
    };
    const std::int64_t expected = size(liveFolder(other)) + size(liveFolder(booster));
    const auto second = run(center->removeDownloadedModel("vell.other"));
    EXPECT_GE(second.removedBytes, expected);
    EXPECT_FALSE(fs::exists(liveFolder(other)));
    EXPECT_FALSE(fs::exists(liveFolder(booster)));
    settle();
    EXPECT_EQ(stateOf("vell.booster"), State::absent);
    EXPECT_TRUE(center->bookkeeping().removingModelIDs.empty());

    EXPECT_EQ(run(center->removeDownloadedModel("vell.unknown")), (ModelRemovalResult{0, 1}));
}

TEST_F(CenterRemoval, RemovingAModelWhileItInstallsStopsTheInstall) {
    hub.script("vell.booster.bin", {Answer::stall()});
    startedCenter(all());
    EXPECT_TRUE(center->install("vell.booster"));
    ASSERT_TRUE(pumpUntil([&] { return hub.requests().size() == 1; }));

    EXPECT_TRUE(center->beginRemoval("vell.booster"));
    auto removal = spawn(main, center->removeDownloadedModel("vell.booster"));
    main.runUntilIdle();
    EXPECT_TRUE(
        center->bookkeeping().installTasks.empty()); // dropped before the installer is asked
    ASSERT_TRUE(pumpUntil([&] { return removal.isDone(); }));
    settle();
    EXPECT_EQ(stateOf("vell.booster"), State::absent);
    EXPECT_FALSE(fs::exists(liveFolder(booster)));
    EXPECT_EQ(hub.requests().size(), 1u);
}

TEST_F(CenterRemoval, RemovingAModelWhileItsRepairRunsDoesNotReinstallIt) {
    installOnDisk(asr);
    installOnDisk(booster);
    startedCenter(all());
    ASSERT_TRUE(center->repairAfterLoadFailure("vell.asr"));
    ASSERT_TRUE(center->beginRemoval("vell.asr"));
    // The repair has begun (its first step is under way) when the removal starts.
    auto removal = spawn(main, center->removeDownloadedModel("vell.asr"));
    ASSERT_TRUE(pumpUntil([&] { return removal.isDone(); }));
    settle();

    EXPECT_FALSE(fs::exists(liveFolder(asr)));
    EXPECT_EQ(stateOf("vell.asr"), State::absent);
    const auto b = center->bookkeeping();
    EXPECT_TRUE(b.repairTasks.empty());
    EXPECT_TRUE(b.installTasks.empty());
    EXPECT_TRUE(b.removingModelIDs.empty());
    EXPECT_TRUE(hub.requests().empty());
}

} // namespace
} // namespace vell::center_test
