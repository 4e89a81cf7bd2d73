#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Protocols/ModelResourceReleasing.hpp"
#include "VellMac/AppModel/EngineResidences.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

struct FakeEngine final : ModelResourceReleasing {
    explicit FakeEngine(ManualExecutor& main) : main(main) {}
    Executor& executor() override { return main; }
    Task<void> releaseResources() override {
        ++releases;
        co_return;
    }
    ManualExecutor& main;
    int releases = 0;
};

TEST(EngineResidencesTest, aResidentEngineIsSharedAndAReplacedOneReleased) {
    ManualExecutor main;
    std::optional<EngineResidence<FakeEngine>> residence;
    int made = 0;
    const std::function<std::shared_ptr<FakeEngine>()> factory = [&] {
        ++made;
        return std::make_shared<FakeEngine>(main);
    };
    const auto first = residentEngine(residence, "a", factory, main);
    EXPECT_EQ(residentEngine(residence, "a", factory, main), first);
    EXPECT_EQ(made, 1);

    // A factory without an engine leaves the residence alone.
    EXPECT_EQ(residentEngine(residence, "b",
                             std::function<std::shared_ptr<FakeEngine>()>([] { return nullptr; }),
                             main),
              nullptr);
    EXPECT_EQ(residence->modelID, "a");

    const auto second = residentEngine(residence, "b", factory, main);
    main.runUntilIdle();
    EXPECT_NE(second, first);
    EXPECT_EQ(first->releases, 1);
    EXPECT_EQ(residence->modelID, "b");

    // The factory handing back the resident object itself releases nothing.
    const std::function<std::shared_ptr<FakeEngine>()> same = [&] { return second; };
    EXPECT_EQ(residentEngine(residence, "c", same, main), second);
    main.runUntilIdle();
    EXPECT_EQ(second->releases, 0);
    EXPECT_EQ(residence->modelID, "c");
}

PinnedASRSession pinned() {
    return PinnedASRSession{DictionarySnapshot::empty(), DictionaryStrength(), nullptr};
}

TEST(EngineResidencesTest, theFirstSessionChoiceWins) {
    ManualExecutor main;
    PreparedASRSessionChoiceResolver open;
    auto waiting = spawn(main, open.resolve());
    main.runUntilIdle();
    EXPECT_FALSE(waiting.isDone());
    EXPECT_FALSE(open.finish(PreparedASRSessionChoice{pinned()}).isSavedDictionary());
    EXPECT_FALSE(open.finish(PreparedASRSessionChoice::savedDictionary()).isSavedDictionary());
    main.runUntilIdle();
    ASSERT_TRUE(waiting.isDone());
    EXPECT_FALSE(waiting.result().isSavedDictionary());

    PreparedASRSessionChoiceResolver settled(true);
    EXPECT_TRUE(settled.finish(PreparedASRSessionChoice{pinned()}).isSavedDictionary());
    auto immediate = spawn(main, settled.resolve());
    main.runUntilIdle();
    EXPECT_TRUE(immediate.result().isSavedDictionary());
}

struct RecordingVocabulary final : SessionVocabularySealing {
    void seal() override { ++seals; }
    int seals = 0;
};

TEST(EngineResidencesTest, sealingSettlesTheChoiceAndCancelsTrackedWork) {
    ManualExecutor main;
    auto vocabulary = std::make_shared<RecordingVocabulary>();
    auto choice = std::make_shared<PreparedASRSessionChoiceResolver>();
    ScreenVocabularyPreparationContext context(vocabulary, choice);
    auto waiting = spawn(main, choice->resolve());
    auto tracked = spawn(main, []() -> Task<void> { co_return; });
    context.track(tracked);
    EXPECT_EQ(context.trackedCount(), 1u);
    context.seal();
    EXPECT_TRUE(tracked.isCancelled());
    EXPECT_EQ(vocabulary->seals, 1);
    EXPECT_TRUE(choice->terminalChoice()->isSavedDictionary());
    main.runUntilIdle();
    EXPECT_TRUE(waiting.result().isSavedDictionary());

    auto late = spawn(main, []() -> Task<void> { co_return; });
    context.track(late);
    EXPECT_TRUE(late.isCancelled());
    EXPECT_EQ(context.trackedCount(), 0u);
    main.runUntilIdle();
}

TEST(EngineResidencesTest, preferredVocabularyStrategy) {
    EXPECT_EQ(preferredVocabularyStrategy(std::nullopt), std::nullopt);
    ASRModelDescriptor descriptor;
    descriptor.vocabularyCapabilities = VocabularyCapabilities{};
    EXPECT_EQ(preferredVocabularyStrategy(descriptor), std::nullopt);

    VocabularyStrategyDescriptor unavailable;
    unavailable.mechanism = VocabularyMechanism::none;
    unavailable.maturity = VocabularyStrategyMaturity::unavailable;
    VocabularyStrategyDescriptor first = unavailable;
    first.maturity = VocabularyStrategyMaturity::production;
    first.resourceModelID = "first";
    VocabularyStrategyDescriptor second = first;
    second.resourceModelID = "second";
    descriptor.vocabularyCapabilities =
        VocabularyCapabilities{VocabularyMechanism::none, {unavailable}, false};
    EXPECT_EQ(preferredVocabularyStrategy(descriptor), std::nullopt);
    descriptor.vocabularyCapabilities =
        VocabularyCapabilities{VocabularyMechanism::none, {unavailable, first, second}, false};
    EXPECT_EQ(preferredVocabularyStrategy(descriptor), first);
}

} // namespace
} // namespace vell
