#include "VellModelStore/Warmer/ModelWarmer.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vell {
namespace {

namespace fs = std::filesystem;
using modelstore_test::TemporaryFolder;
using Case = WarmEvent::Kind::Case;

// Loads nothing; takes `seconds` of the manual clock, can fail, and can be held until released.
class FakeWarming final : public ModelWarming {
public:
    explicit FakeWarming(std::shared_ptr<ManualClock> clock) : clock_(std::move(clock)) {}
    Task<void> warm(URL directory, ModelManifest) override {
        ++calls;
        called.notify();
        lastDirectory = directory.path();
        if (hold)
            co_await gate.value();
        clock_->advance(seconds);
        if (failure)
            std::rethrow_exception(failure);
    }
    std::atomic<int> calls{0};
    testing::Signal called;
    std::string lastDirectory;
    double seconds = 0.0019;
    std::exception_ptr failure;
    bool hold = false;
    OneShot<void> gate;

private:
    std::shared_ptr<ManualClock> clock_;
};

class Warmer : public ::testing::Test {
protected:
    Warmer() {
        manifest = modelstore_test::manifestWith("vell.m", {{"a.bin", "a"}});
        manifest.computeUnitsPolicy = ComputeUnitsPolicy::cpuAndGPU;
        warmer = make();
    }
    std::shared_ptr<ModelWarmer> make(std::string build = "build-1") {
        return std::make_shared<ModelWarmer>(
            fake, paths, clock,
            [this](std::string_view kind, std::string_view detail) {
                std::lock_guard lock(mutex);
                logged.push_back(std::string(kind) + " " + std::string(detail));
            },
            [build] { return build; });
    }
    std::shared_ptr<AsyncStream<WarmEvent>> subscribe() {
        auto opening = [this]() -> Task<std::shared_ptr<AsyncStream<WarmEvent>>> {
            auto stream = co_await warmer->events();
            co_return std::make_shared<AsyncStream<WarmEvent>>(std::move(stream));
        };
        return blockingWait(opening());
    }
    static std::vector<WarmEvent> read(AsyncStream<WarmEvent>& stream, int count) {
        auto reader = [&]() -> Task<std::vector<WarmEvent>> {
            std::vector<WarmEvent> events;
            for (int i = 0; i < count; ++i)
                events.push_back(*co_await stream.next());
            co_return events;
        };
        return blockingWait(reader());
    }
    fs::path keysFile() const { return paths.metadataDirectory() / "warm-keys.json"; }

    TemporaryFolder folder;
    ModelStorePaths paths{folder.path(), "Vell One"};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(800'000'000);
    std::shared_ptr<FakeWarming> fake = std::make_shared<FakeWarming>(clock);
    ModelManifest manifest;
    std::shared_ptr<ModelWarmer> warmer;
    std::mutex mutex;
    std::vector<std::string> logged;
};

TEST_F(Warmer, WarmsOncePerKeyAndRemembersIt) {
    auto events = subscribe();
    EXPECT_EQ(blockingWait(warmer->decide(manifest, true, false)),
              (WarmDecision{true, WarmReason::neverWarmed, std::nullopt}));

    const WarmKey key = blockingWait(warmer->warm(manifest, WarmReason::neverWarmed));
    EXPECT_EQ(key, (WarmKey{"vell.m", "r1", paths.installedDirectory(manifest).string(), "build-1",
                            "cpuAndGPU"}));
    EXPECT_EQ(fake->lastDirectory, paths.installedDirectory(manifest).string());
    const auto first = read(*events, 2);
    EXPECT_EQ(first[0].kind.kind(), Case::began);
    EXPECT_EQ(first[1].kind, WarmEvent::Kind::ready(key, clock->now() - 800'000'000, true));
    EXPECT_EQ(first[0].correlationID, first[1].correlationID);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_TRUE(logged[1].starts_with("warm_ready warm=" + first[0].correlationID.uuidString()))
        << logged[1];
    EXPECT_TRUE(logged[1].ends_with(" model=vell.m ms=1 cold=true")) << logged[1];

    // Remembered across a restart.
    warmer = make();
    events = subscribe();
    EXPECT_EQ(blockingWait(warmer->state(manifest)), ModelAssetState::warm(key));
    const auto decision = blockingWait(warmer->decide(manifest, true, false));
    EXPECT_FALSE(decision.shouldWarm);
    EXPECT_EQ(decision.reason, WarmReason::alreadyWarm);
    EXPECT_TRUE(decision.expectedDuration.has_value());

    EXPECT_EQ(blockingWait(warmer->warm(manifest, WarmReason::osBuildChanged)), key);
    EXPECT_EQ(fake->calls, 1);
    EXPECT_EQ(read(*events, 1)[0].kind, WarmEvent::Kind::skipped(WarmReason::alreadyWarm));
    (void)blockingWait(warmer->warm(manifest, WarmReason::userRequested));
    EXPECT_EQ(fake->calls, 2);
    const auto again = read(*events, 2);
    EXPECT_EQ(again[1].kind.kind(), Case::ready);
    EXPECT_TRUE(logged.back().ends_with("cold=false")) << logged.back();

    // Another system build makes the record stale.
    warmer = make("build-2");
    EXPECT_EQ(blockingWait(warmer->decide(manifest, true, false)).reason,
              WarmReason::osBuildChanged);
    EXPECT_EQ(blockingWait(warmer->state(manifest)), std::nullopt);
    blockingWait(warmer->invalidate("vell.m"));
    EXPECT_EQ(modelstore_test::readFile(keysFile()), "{}");
    blockingWait(warmer->invalidate("vell.none"));
    EXPECT_EQ(modelstore_test::readFile(keysFile()), "{}");
}

TEST_F(Warmer, FailuresAreClassifiedAndLeaveTheRecords) {
    struct Row {
        const char* name;
        std::exception_ptr thrown;
        ModelStoreError expected;
    };
    const Row rows[] = {
        {"store error",
         std::make_exception_ptr(
             ModelStoreError(ModelStoreError::IncompleteInstall{{"a.mlmodelc"}})),
         ModelStoreError::IncompleteInstall{{"a.mlmodelc"}}},
        {"cancellation", std::make_exception_ptr(CancellationError()),
         ModelStoreError::Cancelled{}},
    };
    for (const auto& row : rows) {
        fake->failure = row.thrown;
        try {
            (void)blockingWait(warmer->warm(manifest, WarmReason::neverWarmed));
            ADD_FAILURE() << row.name;
        } catch (const ModelStoreError& error) {
            EXPECT_EQ(error, row.expected) << row.name;
        }
    }
    fake->failure = std::make_exception_ptr(std::runtime_error("engine exploded"));
    try {
        (void)blockingWait(warmer->warm(manifest, WarmReason::neverWarmed));
        ADD_FAILURE() << "no error";
    } catch (const ModelStoreError& error) {
        const auto* load = error.get<ModelStoreError::CoreMLLoad>();
        ASSERT_NE(load, nullptr);
        EXPECT_EQ(load->underlying, "std::runtime_error");
        EXPECT_EQ(load->computeUnits, "cpuAndGPU");
    }
    EXPECT_TRUE(logged.back().find("class=coreMLLoad units=cpuAndGPU") != std::string::npos)
        << logged.back();
    EXPECT_FALSE(fs::exists(keysFile()));
}

TEST_F(Warmer, CallersShareOneWarmUpAndWarmUpsTakeTurns) {
    auto events = subscribe();
    fake->hold = true;
    auto other = manifest;
    other.modelID = "vell.other";
    auto first = spawn(sharedThreadPool(), warmer->warm(manifest, WarmReason::neverWarmed));
    // The first warm-up holds the slot before the others ask.
    ASSERT_TRUE(fake->called.waitUntil([&] { return fake->calls == 1; }));
    // The others start on the test thread, so both have queued their first step on the warmer's
    // executor before the round trips below are queued behind them. The first trip passes those
    // steps (the second caller joins the running warm-up; the other model's starts its own), the
    // second trip passes that warm-up's first step, which puts it in the queue for the slot.
    testing::NotifyingExecutor main;
    auto second = spawn(main, warmer->warm(manifest, WarmReason::userRequested));
    auto third = spawn(main, warmer->warm(other, WarmReason::neverWarmed));
    main.runUntilIdle();
    for (int trip = 0; trip < 2; ++trip) {
        (void)blockingWait(warmer->decide(manifest, true, false));
    }
    EXPECT_EQ(fake->calls, 1); // the other model waits for the slot
    EXPECT_FALSE(second.isDone());
    EXPECT_FALSE(third.isDone());
    fake->gate.resolve();
    ASSERT_TRUE(main.runUntil([&] { return second.isDone() && third.isDone(); }));
    EXPECT_EQ(blockingWait(first), second.result());
    EXPECT_EQ(third.result().modelID, "vell.other");
    EXPECT_EQ(fake->calls, 2);
    std::vector<std::pair<std::string, Case>> order;
    for (const auto& event : read(*events, 4))
        order.emplace_back(event.modelID, event.kind.kind());
    EXPECT_EQ(order, (std::vector<std::pair<std::string, Case>>{{"vell.m", Case::began},
                                                                {"vell.m", Case::ready},
                                                                {"vell.other", Case::began},
                                                                {"vell.other", Case::ready}}));
}

TEST_F(Warmer, AnUnreadableKeysFileCountsAsEmpty) {
    modelstore_test::writeFile(
        keysFile(),
        R"({"vell.m":{"key":{"absolutePath":"p","assetRevision":"r1","computeUnits":"all",)"
        R"("modelID":"vell.m","osBuild":"b"},"observedDuration":1,"warmedAt":"2026-01-01T00:00:00Z"}})");
    EXPECT_TRUE(WarmKeyStore(paths.metadataDirectory()).load().empty());
    EXPECT_EQ(blockingWait(make()->decide(manifest, true, false)).reason, WarmReason::neverWarmed);
}

} // namespace
} // namespace vell
