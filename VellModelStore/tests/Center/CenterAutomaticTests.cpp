// Models fetched without an explicit request: launch installs, the primary model, and
// automatic-install wishes.

#include "VellModelStore/tests/Center/CenterFixture.hpp"

namespace vell::center_test {
namespace {

namespace fs = std::filesystem;
using State = ModelAssetState::Case;
using modelstore_test::Answer;

class CenterAutomatic : public CenterFixture {
protected:
    CenterAutomatic() {
        asr = model("vell.asr", {"vell.booster"});
        booster = model("vell.booster");
        vad = model("vell.vad");
    }
    std::vector<ModelManifest> all() const { return {asr, booster, vad}; }
    std::size_t requestsFor(const std::string& file) {
        std::size_t count = 0;
        for (const auto& request : hub.requests())
            count += request.rfind(file, 0) == 0 ? 1 : 0;
        return count;
    }
    bool idle() {
        const auto b = center->bookkeeping();
        return b.installTasks.empty() && b.requiredInstallDecisionTasks.empty() &&
               b.automaticInstallReconciliationTasks.empty() && !b.pendingInstallCancellation &&
               b.warmTasks.empty();
    }
    ModelManifest asr, booster, vad;
};

TEST_F(CenterAutomatic, ARequiredModelIsInstalledWhenTheFirstScanDoesNotFindItInstalled) {
    // What the last run left on disk.
    enum class Left { nothing, install, partialFolder };
    struct Case {
        const char* name;
        Left left;
        std::size_t downloads;
    };
    const std::vector<Case> cases = {
        {"absent", Left::nothing, 1},
        {"installed", Left::install, 0},
        {"staged by an interrupted run", Left::partialFolder, 1},
    };
    for (const auto& c : cases) {
        freshStore();
        const auto before = requestsFor("vell.vad.bin");
        if (c.left == Left::install)
            installOnDisk(vad);
        if (c.left == Left::partialFolder)
            modelstore_test::writeFile(liveFolder(vad) / "partial.bin", "x");
        makeCenter(all());
        center->start(false);
        center->ensureInstalledOnLaunch("vell.vad");
        center->ensureInstalledOnLaunch("vell.vad"); // one decision
        center->ensureInstalledOnLaunch("vell.unknown");
        EXPECT_EQ(center->bookkeeping().requiredInstallDecisionTasks,
                  std::set<std::string>{"vell.vad"})
            << c.name;
        ASSERT_TRUE(pumpUntil([&] { return idle(); })) << c.name;
        settle();
        EXPECT_EQ(requestsFor("vell.vad.bin") - before, c.downloads) << c.name;
        EXPECT_TRUE(center->isInstalled("vell.vad")) << c.name;
    }
}

TEST_F(CenterAutomatic, ThePrimaryModelRepublishesAndFetchesMissingResources) {
    installOnDisk(asr);
    hub.script("vell.booster.bin", {Answer::withStatus(503)}); // the launch's own attempt fails
    startedCenter(all());
    ASSERT_EQ(stateOf("vell.booster"), State::failed);
    int published = 0;
    auto subscription =
        center->availability.subscribe([&published](const ModelAvailabilityMap&) { ++published; });
    const auto failedLine = center->ambient.value();
    ASSERT_TRUE(failedLine.has_value());
    EXPECT_FALSE(failedLine->blocksDictation);

    center->setPrimaryModel(std::nullopt); // unchanged
    EXPECT_EQ(published, 0);

    center->setPrimaryModel("vell.vad"); // not installed: republished, nothing installed
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(center->bookkeeping().installTasks.empty());

    center->setPrimaryModel("vell.asr"); // installed: its missing resource is fetched
    EXPECT_EQ(published, 2);
    EXPECT_EQ(center->primaryModelID(), "vell.asr");
    EXPECT_EQ(center->bookkeeping().installTasks, std::set<std::string>{"vell.booster"});
    ASSERT_TRUE(pumpUntil([&] { return idle() && stateOf("vell.booster") == State::warm; }));
}

TEST_F(CenterAutomatic, WishesBeforeStartAreOnlyRecordedAndAfterStartAreActedOn) {
    makeCenter(all());
    center->setAutomaticInstallDesired(true, "vell.vad");
    EXPECT_TRUE(center->bookkeeping().automaticInstallReconciliationTasks.empty());
    center->start(false);
    ASSERT_TRUE(pumpUntil([&] { return idle() && stateOf("vell.vad") == State::warm; }));

    // A wish of false cancels a running install.
    hub.script("vell.booster.bin", {Answer::stall()});
    EXPECT_TRUE(center->install("vell.booster"));
    ASSERT_TRUE(pumpUntil([&] { return requestsFor("vell.booster.bin") == 1; }));
    center->setAutomaticInstallDesired(false, "vell.booster");
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    EXPECT_EQ(stateOf("vell.booster"), State::absent);
    EXPECT_FALSE(fs::exists(liveFolder(booster)));
}

TEST_F(CenterAutomatic, OnlyTheLastWishOfABurstIsActedOn) {
    startedCenter(all());
    center->setAutomaticInstallDesired(true, "vell.vad");
    center->setAutomaticInstallDesired(false, "vell.vad");
    EXPECT_EQ(center->bookkeeping().automaticInstallReconciliationTasks,
              std::set<std::string>{"vell.vad"});
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    settle();
    EXPECT_EQ(requestsFor("vell.vad.bin"), 0u);
    EXPECT_EQ(stateOf("vell.vad"), State::absent);
}

TEST_F(CenterAutomatic, AWishChangedDuringACancellationLeadsToASecondPass) {
    startedCenter(all());
    hub.script("vell.vad.bin", {Answer::stall()});
    EXPECT_TRUE(center->install("vell.vad"));
    ASSERT_TRUE(pumpUntil([&] { return requestsFor("vell.vad.bin") == 1; }));

    center->setAutomaticInstallDesired(false, "vell.vad");
    main.runUntilIdle(); // the first pass has asked for the cancellation and waits for it
    center->setAutomaticInstallDesired(true, "vell.vad");
    ASSERT_TRUE(pumpUntil([&] { return idle() && stateOf("vell.vad") == State::warm; }));
    EXPECT_EQ(requestsFor("vell.vad.bin"), 2u);
}

} // namespace
} // namespace vell::center_test
