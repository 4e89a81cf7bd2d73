#include "VellScreenContext/Provider/AppleScreenContextProvider.hpp"
#include "VellScreenContext/Provider/SessionVocabularyResolver.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellScreenContext/tests/ScreenContextFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

using testing::TreeFixture;

ScreenContextTarget targetOf(const TreeFixture& f) {
    return ScreenContextTarget{TreeFixture::pid, TreeFixture::windowNumber, f.frame, "org.example"};
}

std::vector<std::string> spellings(const ScreenContextResult& result) {
    std::vector<std::string> out;
    for (const auto& term : result.terms) {
        out.push_back(term.canonical);
    }
    return out;
}

TEST(AppleScreenContextProvider, EveryOutcomeIsAState) {
    struct Row {
        std::string name;
        std::function<void(TreeFixture&)> arrange;
        bool withTarget;
        ScreenContextState state;
        std::string stop;
    };
    const std::vector<Row> rows = {
        {"not permitted, no target either", [](auto& f) { f.tree.enabled = false; }, false,
         ScreenContextState::permissionUnavailable, "none"},
        {"no target", [](auto&) {}, false, ScreenContextState::targetUnavailable, "none"},
        {"window closed since capture", [](auto& f) { f.windows.windows.clear(); }, true,
         ScreenContextState::targetUnavailable, "noWindow"},
        {"nothing but chrome",
         [](auto& f) { f.child("b", std::nullopt, "AXButton").attributes.title = "OK"; }, true,
         ScreenContextState::noCandidates, "completed"},
        {"names on screen",
         [](auto& f) { f.child("t", "Ana Korvane reviewed the VELL-42 ticket yesterday."); }, true,
         ScreenContextState::ready, "completed"},
        {"deadline with text read so far",
         [](auto& f) {
             f.child("t", "Ana Korvane reviewed the VELL-42 ticket yesterday.");
             f.addPlainChildren(40);
             f.queryDelay = 0.02;
         },
         true, ScreenContextState::ready, "deadline"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TreeFixture f;
        row.arrange(f);
        AppleScreenContextProvider provider(f.environment());
        const auto target = row.withTarget ? std::optional(targetOf(f)) : std::nullopt;
        const auto result = blockingWait(provider.vocabulary(target, std::string("English")));
        EXPECT_EQ(result.state, row.state);
        EXPECT_EQ(result.statistics.stop, row.stop);
        if (row.state == ScreenContextState::ready) {
            const auto terms = spellings(result);
            EXPECT_NE(std::find(terms.begin(), terms.end(), "Ana Korvane"), terms.end());
            EXPECT_NE(std::find(terms.begin(), terms.end(), "VELL-42"), terms.end());
            EXPECT_GE(result.timing.captureDuration, 0);
        } else {
            EXPECT_TRUE(result.terms.empty());
        }
        EXPECT_EQ(result.timing.recognitionDuration, 0);
    }
}

TEST(AppleScreenContextProvider, ZeroFrameReadsTheFocusedWindowAndCancellationDropsTheResult) {
    TreeFixture f;
    f.child("t", "Ana Korvane").attributes.frame = ScreenRect{150, 150, 200, 30};
    f.tree.windowLists.erase("app");
    AppleScreenContextProvider provider(f.environment());
    auto target = targetOf(f);
    target.frame = ScreenRect{};
    target.windowID = TreeFixture::windowNumber;
    f.windows.windows[0].bounds = ScreenRect{};
    const auto result = blockingWait(provider.vocabulary(target, std::nullopt));
    EXPECT_EQ(result.state, ScreenContextState::ready);

    auto cancelled = CancellationToken::create();
    cancelled.cancel();
    auto handle = spawnWith<ScreenContextResult>(
        sharedThreadPool(), [&] { return provider.vocabulary(targetOf(f), std::nullopt); },
        cancelled);
    const auto dropped = blockingWait(handle);
    EXPECT_EQ(dropped.state, ScreenContextState::cancelled);
    EXPECT_EQ(dropped.statistics.stop, "none");
}

TEST(AppleScreenContextProvider, LanguageCodesMatchNamesExactly) {
    EXPECT_EQ(AppleScreenContextProvider::languageCode("English"),
              std::optional<std::string>("en"));
    EXPECT_EQ(AppleScreenContextProvider::languageCode("Chinese"),
              std::optional<std::string>("zh-Hans"));
    EXPECT_FALSE(AppleScreenContextProvider::languageCode("english"));
    EXPECT_FALSE(AppleScreenContextProvider::languageCode("Klingon"));
    EXPECT_FALSE(AppleScreenContextProvider::languageCode(std::nullopt));
}

TEST(SessionVocabularyResolver, TheFirstResultWins) {
    auto ready = ScreenContextResult::empty(ScreenContextState::ready);
    ready.terms = {EphemeralVocabularyTerm{"Ana", 0}};

    SessionVocabularyResolver sealedFirst;
    auto waiting = spawn(sharedThreadPool(), sealedFirst.resolve());
    EXPECT_EQ(sealedFirst.seal().state, ScreenContextState::timedOut);
    sealedFirst.submit(ready);
    EXPECT_EQ(blockingWait(waiting).state, ScreenContextState::timedOut);

    SessionVocabularyResolver submittedFirst;
    submittedFirst.submit(ready);
    EXPECT_EQ(blockingWait(submittedFirst.resolve()).terms.size(), 1U);
    EXPECT_EQ(submittedFirst.seal().state, ScreenContextState::ready);
    submittedFirst.cancel();
    EXPECT_EQ(blockingWait(submittedFirst.resolve()).state, ScreenContextState::ready);

    SessionVocabularyResolver disabled(ScreenContextResult::empty(ScreenContextState::disabled));
    disabled.submit(ready);
    EXPECT_EQ(disabled.seal().state, ScreenContextState::disabled);
    EXPECT_EQ(blockingWait(disabled.resolve()).state, ScreenContextState::disabled);

    SessionVocabularyResolver cancelled;
    cancelled.cancel();
    EXPECT_EQ(blockingWait(cancelled.resolve()).state, ScreenContextState::cancelled);
}

} // namespace
} // namespace vell
