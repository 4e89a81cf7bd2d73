// Install sequences over real downloads: order, warming, failures, chaining of starts, and
// the bookkeeping a finished or replaced sequence leaves.

#include "VellModelStore/tests/Center/CenterFixture.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vell::center_test {
namespace {

namespace fs = std::filesystem;
using State = ModelAssetState::Case;
using modelstore_test::Answer;

class CenterInstalls : public CenterFixture {
protected:
    CenterInstalls() {
        asr = model("vell.asr", {"vell.booster"});
        booster = model("vell.booster");
        tensor = model("vell.tensor", {}, ModelRuntimeKind::mlx);
    }
    // The files the hub was asked for, in order.
    std::vector<std::string> requested() {
        std::vector<std::string> files;
        for (const auto& request : hub.requests())
            files.push_back(request.substr(0, request.find(' ')));
        return files;
    }
    bool idle() {
        const auto b = center->bookkeeping();
        return b.installTasks.empty() && !b.pendingInstallStart && b.warmTasks.empty();
    }
    ModelManifest asr, booster, tensor;
};

TEST_F(CenterInstalls, InstallsTheModelThenItsResourceWarmingEachAfterPromotion) {
    startedCenter({asr, booster, tensor});
    std::vector<std::pair<std::string, State>> seen;
    auto subscription = center->availability.subscribe([&seen](const ModelAvailabilityMap& map) {
        for (const std::string id : {"vell.asr", "vell.booster"}) {
            const auto state = map.state(id).kind();
            if (seen.empty() ||
                std::find(seen.begin(), seen.end(), std::pair{id, state}) == seen.end()) {
                seen.emplace_back(id, state);
            }
        }
    });

    EXPECT_TRUE(center->install("vell.asr"));
    EXPECT_EQ(center->bookkeeping().installTasks,
              (std::set<std::string>{"vell.asr", "vell.booster"}));
    EXPECT_TRUE(center->install("vell.asr")); // joins: nothing is enqueued twice
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    settle();

    EXPECT_EQ(requested(), (std::vector<std::string>{"vell.asr.bin", "vell.booster.bin"}));
    EXPECT_EQ(engine->warmed(), (std::vector<std::string>{"vell.asr", "vell.booster"}));
    EXPECT_EQ(stateOf("vell.asr"), State::warm);
    EXPECT_EQ(stateOf("vell.booster"), State::warm);
    EXPECT_TRUE(fs::exists(liveFolder(booster) / "vell.booster.bin"));
    // Two finished warm-ups and the end of the sequence.
    EXPECT_EQ(runPendingJobsCalls, 3);
    // The model passed through downloading and staged before it was installed.
    const auto index = [&](const std::string& id, State state) {
        return std::find(seen.begin(), seen.end(), std::pair{id, state}) - seen.begin();
    };
    EXPECT_LT(index("vell.asr", State::downloading), index("vell.asr", State::staged));
    EXPECT_LT(index("vell.asr", State::staged), index("vell.asr", State::cold));
    EXPECT_LT(index("vell.asr", State::warm), index("vell.booster", State::staged));
    EXPECT_TRUE(reports.empty());
}

TEST_F(CenterInstalls, UnknownModelsAndBrokenCouplingAreRefused) {
    ModelManifest missingResource = model("vell.lonely", {"vell.nowhere"});
    ModelManifest cycleA = model("vell.cycle-a", {"vell.cycle-b"});
    ModelManifest cycleB = model("vell.cycle-b", {"vell.cycle-a"});
    startedCenter({missingResource, cycleA, cycleB});
    struct Case {
        std::string modelID;
        std::vector<Logged> logged;
    };
    const std::vector<Case> cases = {
        {"vell.unknown", {}},
        {"vell.lonely", {{"model_coupling_invalid", "model=vell.lonely class=relationship"}}},
        {"vell.cycle-a", {{"model_coupling_invalid", "model=vell.cycle-a class=relationship"}}},
    };
    for (const auto& c : cases) {
        const auto before = logged("model_coupling_invalid").size();
        EXPECT_FALSE(center->install(c.modelID)) << c.modelID;
        const auto after = logged("model_coupling_invalid");
        EXPECT_EQ(
            std::vector<Logged>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
            c.logged)
            << c.modelID;
        EXPECT_TRUE(center->bookkeeping().installTasks.empty()) << c.modelID;
    }
}

TEST_F(CenterInstalls, OnlyMembersThatAreNotInstalledAreRequested) {
    installOnDisk(asr);
    installOnDisk(booster);
    startedCenter({asr, booster, tensor});
    EXPECT_TRUE(center->install("vell.asr"));
    const auto b = center->bookkeeping();
    EXPECT_TRUE(b.installTasks.empty());
    EXPECT_FALSE(b.pendingInstallStart);
    settle();
    EXPECT_EQ(runPendingJobsCalls, 0);
    EXPECT_TRUE(hub.requests().empty());

    // With the resource gone, only the resource is requested.
    fs::remove_all(liveFolder(booster));
    startedCenter({asr, booster, tensor}); // the launch notices the missing resource itself
    ASSERT_TRUE(pumpUntil([&] { return stateOf("vell.booster") == State::warm; }));
    EXPECT_EQ(requested(), std::vector<std::string>{"vell.booster.bin"});
}

TEST_F(CenterInstalls, AFailedMemberEndsAnInstallButNotARepairOfResources) {
    struct Case {
        const char* name;
        std::vector<Answer> answers; // for the first member's file
        std::string content;         // served for it
        DiagnosticFailure::Stage stage;
    };
    const std::vector<Case> cases = {
        {"server error",
         {Answer::withStatus(500)},
         "weights of vell.asr",
         DiagnosticFailure::Stage::download},
        {"wrong bytes", {}, "weights of vell.xyz", DiagnosticFailure::Stage::verify},
    };
    for (const auto& c : cases) {
        freshStore();
        hub.put("vell.asr.bin", c.content);
        hub.script("vell.asr.bin", c.answers);
        startedCenter({asr, booster, tensor});

        EXPECT_TRUE(center->install("vell.asr"));
        ASSERT_TRUE(pumpUntil([&] { return idle(); })) << c.name;
        settle();
        EXPECT_EQ(stateOf("vell.asr"), State::failed) << c.name;
        EXPECT_EQ(stateOf("vell.booster"), State::absent) << c.name; // never enqueued
        EXPECT_EQ(runPendingJobsCalls, 1) << c.name;
        ASSERT_EQ(reports.size(), 1u) << c.name;
        EXPECT_EQ(reports[0].stage(), c.stage) << c.name;
    }
    hub.put("vell.asr.bin", "weights of vell.asr");
}

TEST_F(CenterInstalls, MissingResourcesOfInstalledModelsAreInstalledEvenAfterAFailure) {
    ModelManifest second = model("vell.second", {"vell.booster", "vell.extra"});
    ModelManifest extra = model("vell.extra");
    installOnDisk(asr);
    installOnDisk(second);
    hub.script("vell.booster.bin", {Answer::withStatus(404)});
    startedCenter({asr, second, booster, extra});
    ASSERT_TRUE(pumpUntil([&] { return stateOf("vell.extra") == State::warm; }));
    settle();
    // Owners and resources in ascending order, the shared resource once.
    EXPECT_EQ(requested(), (std::vector<std::string>{"vell.booster.bin", "vell.extra.bin"}));
    EXPECT_EQ(stateOf("vell.booster"), State::failed);
    EXPECT_EQ(runPendingJobsCalls, 2); // the warm-up of the extra and the end of the sequence
}

TEST_F(CenterInstalls, TensorLibraryModelsAreNotWarmed) {
    startedCenter({asr, booster, tensor});
    EXPECT_TRUE(center->install("vell.tensor"));
    ASSERT_TRUE(pumpUntil([&] { return idle() && stateOf("vell.tensor") == State::cold; }));
    settle();
    EXPECT_TRUE(engine->warmed().empty());
    EXPECT_EQ(runPendingJobsCalls, 1);
}

TEST_F(CenterInstalls, StartsWaitForEarlierStartsAndCancellationEndsAPreparingSequence) {
    startedCenter({asr, booster, tensor});
    auto gate = std::make_shared<OneShot<void>>();
    int preparations = 0;
    center->setPrepareForInstall([gate, &preparations]() -> Task<void> {
        ++preparations;
        co_await gate->value();
    });

    EXPECT_TRUE(center->install("vell.booster"));
    settle();
    EXPECT_TRUE(center->install("vell.tensor"));
    settle();
    EXPECT_EQ(preparations, 1); // the second start waits for the first to return
    EXPECT_TRUE(hub.requests().empty());

    // Cancelling the first while it prepares: nothing of it is enqueued.
    center->cancelInstall("vell.booster");
    EXPECT_EQ(center->bookkeeping().installTasks, std::set<std::string>{"vell.tensor"});
    gate->resolve();
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    settle();
    EXPECT_EQ(requested(), std::vector<std::string>{"vell.tensor.bin"});
    EXPECT_EQ(stateOf("vell.booster"), State::absent);
    EXPECT_EQ(stateOf("vell.tensor"), State::cold);
    EXPECT_EQ(runPendingJobsCalls, 2); // each sequence's end
}

TEST_F(CenterInstalls, AReplacedSequenceLeavesItsSuccessorsBookkeepingAlone) {
    startedCenter({asr, booster, tensor});
    hub.script("vell.tensor.bin", {Answer::stall()});
    EXPECT_TRUE(center->install("vell.tensor"));
    ASSERT_TRUE(pumpUntil([&] {
        return stateOf("vell.tensor") == State::downloading && hub.requests().size() == 1;
    }));
    auto gate = std::make_shared<OneShot<void>>();
    center->setPrepareForInstall([gate]() -> Task<void> { co_await gate->value(); });

    center->cancelInstall("vell.tensor");
    EXPECT_TRUE(center->install("vell.tensor"));
    settle();
    // The old sequence has finished; the new one, held before its download, still owns the
    // model and the start slot.
    EXPECT_EQ(center->bookkeeping().installTasks, std::set<std::string>{"vell.tensor"});
    EXPECT_TRUE(center->bookkeeping().pendingInstallStart);
    EXPECT_EQ(runPendingJobsCalls, 1);
    gate->resolve();
    ASSERT_TRUE(pumpUntil([&] { return idle() && stateOf("vell.tensor") == State::cold; }));
    EXPECT_EQ(hub.requests().size(), 2u);
}

// A manifest the store completed from the hub at an earlier install stands for the shipped,
// unpinned one from the next start on: the scan proves the installed files against it.
TEST_F(CenterInstalls, AKeptCompletionStandsForItsUnpinnedManifest) {
    ModelManifest pinned = tensor;
    pinned.repositoryRevision = "0123456789abcdef0123456789abcdef01234567";
    ModelManifest shipped = tensor;
    shipped.pinned = false;
    for (auto& file : shipped.files)
        file = ManifestFile{file.path, 0, std::nullopt, std::nullopt};
    const nlohmann::json kept = {{"source", nlohmann::json::parse(encodeJSON(shipped))},
                                 {"resolved", nlohmann::json::parse(encodeJSON(pinned))}};
    modelstore_test::writeFile(paths.resolvedManifestsDirectory() / "vell.tensor.json",
                               kept.dump());
    installOnDisk(pinned);

    startedCenter({asr, booster, shipped});
    EXPECT_EQ(center->manifest("vell.tensor"), pinned);
    EXPECT_EQ(stateOf("vell.tensor"), State::cold);
}

} // namespace
} // namespace vell::center_test
