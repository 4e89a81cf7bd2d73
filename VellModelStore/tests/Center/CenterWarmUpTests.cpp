// Launch warm-up and warm-up requests: order, skipping, joining and failure reports.

#include "VellModelStore/tests/Center/CenterFixture.hpp"

#include "VellCore/Foundation/Error.hpp"

#include <stdexcept>

namespace vell::center_test {
namespace {

using State = ModelAssetState::Case;

class CenterWarmUp : public CenterFixture {
protected:
    CenterWarmUp() {
        asr = model("vell.asr", {"vell.booster", "vell.aligner"});
        booster = model("vell.booster");
        aligner = model("vell.aligner");
        tensor = model("vell.tensor", {}, ModelRuntimeKind::mlx);
    }
    std::vector<ModelManifest> all() const { return {asr, booster, aligner, tensor}; }
    void expectNoWarmBookkeeping() {
        const auto b = center->bookkeeping();
        EXPECT_TRUE(b.warmDecisionTasks.empty());
        EXPECT_TRUE(b.warmDecisionTaskGenerations.empty());
        EXPECT_TRUE(b.warmTasks.empty());
        EXPECT_TRUE(b.warmTaskGenerations.empty());
    }
    std::vector<std::string> skipped() {
        std::vector<std::string> details;
        for (const auto& line : logged("warm_skipped"))
            details.push_back(line.detail);
        return details;
    }
    // "begin:<model>" / "ready:<model>" in log order.
    std::vector<std::string> warmSteps() {
        std::vector<std::string> steps;
        for (const auto& kind : loggedKinds()) {
            if (kind == "warm_begin" || kind == "warm_ready")
                steps.push_back(kind);
        }
        return steps;
    }

    ModelManifest asr, booster, aligner, tensor;
};

TEST_F(CenterWarmUp, WarmsTheModelThenItsResourcesOneAtATimeAndOnlyOnce) {
    for (const auto& m : {asr, booster, aligner})
        installOnDisk(m);
    startedCenter(all());

    center->warmOnLaunch("vell.asr");
    EXPECT_EQ(center->bookkeeping().warmDecisionTasks,
              (std::set<std::string>{"vell.asr", "vell.booster", "vell.aligner"}));
    ASSERT_TRUE(pumpUntil([&] { return runPendingJobsCalls == 3; }));
    settle();

    EXPECT_EQ(engine->warmed(),
              (std::vector<std::string>{"vell.asr", "vell.booster", "vell.aligner"}));
    // Each warm-up is begun only after the previous one is ready.
    EXPECT_EQ(warmSteps(), (std::vector<std::string>{"warm_begin", "warm_ready", "warm_begin",
                                                     "warm_ready", "warm_begin", "warm_ready"}));
    EXPECT_EQ(stateOf("vell.asr"), State::warm);
    EXPECT_EQ(stateOf("vell.aligner"), State::warm);
    EXPECT_EQ(runPendingJobsCalls, 3);
    expectNoWarmBookkeeping();
    EXPECT_TRUE(skipped().empty());

    // The next launch finds every key recorded: the models are warm at once and nothing runs.
    startedCenter(all());
    EXPECT_EQ(stateOf("vell.asr"), State::warm);
    center->warmOnLaunch("vell.asr");
    ASSERT_TRUE(pumpUntil([&] { return skipped().size() == 3; }));
    settle();
    EXPECT_EQ(engine->warmed().size(), 3u);
    EXPECT_EQ(skipped(), (std::vector<std::string>{"model=vell.asr reason=alreadyWarm",
                                                   "model=vell.booster reason=alreadyWarm",
                                                   "model=vell.aligner reason=alreadyWarm"}));
    expectNoWarmBookkeeping();
}

TEST_F(CenterWarmUp, ALaunchByTheLoginItemWarmsNothing) {
    installOnDisk(asr);
    installOnDisk(booster);
    hub.script("vell.aligner.bin", {modelstore_test::Answer::withStatus(404)}); // stays missing
    startedCenter(all(), true);

    center->warmOnLaunch("vell.asr");
    ASSERT_TRUE(pumpUntil([&] { return skipped().size() == 3; }));
    settle();
    EXPECT_TRUE(engine->warmed().empty());
    EXPECT_EQ(skipped(), (std::vector<std::string>{"model=vell.asr reason=launchedByLoginItem",
                                                   "model=vell.booster reason=launchedByLoginItem",
                                                   "model=vell.aligner reason=notInstalled"}));
    EXPECT_EQ(stateOf("vell.asr"), State::cold);
    expectNoWarmBookkeeping();

    // A request of its own is not affected.
    ASSERT_TRUE(center->scheduleWarm("vell.asr", WarmReason::userRequested).has_value());
    ASSERT_TRUE(pumpUntil([&] { return center->bookkeeping().warmTasks.empty(); }));
    EXPECT_EQ(engine->warmed(), std::vector<std::string>{"vell.asr"});
}

TEST_F(CenterWarmUp, ModelsTheCenterDoesNotWarmStartNothing) {
    installOnDisk(tensor);
    startedCenter(all());
    for (const std::string id : {"vell.tensor", "vell.unknown"}) {
        center->warmOnLaunch(id);
        EXPECT_TRUE(center->bookkeeping().warmDecisionTasks.empty()) << id;
        EXPECT_FALSE(center->scheduleWarm(id, WarmReason::userRequested).has_value()) << id;
    }
    settle();
    EXPECT_TRUE(engine->warmed().empty());
    EXPECT_TRUE(skipped().empty());
}

TEST_F(CenterWarmUp, ASecondLaunchWarmUpAndASecondRequestJoinTheRunningOnes) {
    installOnDisk(booster);
    startedCenter(all());
    engine->holdWarmUps();

    center->warmOnLaunch("vell.booster");
    settle();
    center->warmOnLaunch("vell.booster"); // still held by the first call
    const auto first = center->scheduleWarm("vell.booster", WarmReason::userRequested);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(center->bookkeeping().warmTasks, std::set<std::string>{"vell.booster"});
    // While it warms, a capture with it is refused.
    EXPECT_EQ(
        center->requiredModelVerdict("vell.booster"),
        CaptureVerdict::refuse(ModelStoreError(ModelStoreError::ModelNotLoaded{"vell.booster"})));

    engine->release();
    ASSERT_TRUE(pumpUntil([&] { return first->isDone() && runPendingJobsCalls == 1; }));
    settle();
    EXPECT_EQ(engine->warmed(), std::vector<std::string>{"vell.booster"});
    EXPECT_TRUE(skipped().empty());
    EXPECT_EQ(runPendingJobsCalls, 1);
    expectNoWarmBookkeeping();
    EXPECT_EQ(center->requiredModelVerdict("vell.booster"), CaptureVerdict::proceed());
}

TEST_F(CenterWarmUp, AFailedWarmUpIsReportedWhenItHasACauseAndAlwaysCleansUp) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"engine error", std::make_exception_ptr(std::runtime_error("bad bundle")), true},
        {"cancelled load", std::make_exception_ptr(CancellationError()), false},
        {"runtime busy, which its module says is expected",
         std::make_exception_ptr(RuntimeError(RuntimeError::Case::busy)), false},
        {"runtime weights, a failure of its module",
         std::make_exception_ptr(RuntimeError(RuntimeError::Case::weights)), true},
    };
    installOnDisk(booster);
    startedCenter(all());
    for (const auto& c : cases) {
        reports.clear();
        const int before = runPendingJobsCalls;
        engine->failFor("vell.booster", c.failure);
        ASSERT_TRUE(center->scheduleWarm("vell.booster", WarmReason::userRequested).has_value());
        ASSERT_TRUE(pumpUntil([&] { return runPendingJobsCalls - before == 1; })) << c.name;
        settle();
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.name;
        if (c.reported) {
            EXPECT_EQ(reports[0].stage(), DiagnosticFailure::Stage::load);
            EXPECT_EQ(reports[0].feature(), DiagnosticFailure::Feature::models);
            EXPECT_EQ(reports[0].cause().reason(), DiagnosticCause::Reason::coreMLLoadFailed);
        }
        EXPECT_EQ(runPendingJobsCalls - before, 1) << c.name;
        expectNoWarmBookkeeping();
    }
}

} // namespace
} // namespace vell::center_test
