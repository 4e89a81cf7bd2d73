#include "VellPipeline/Dictation/DictationCleanupStep.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellPipeline/tests/PipelineFakes.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

using Outcome = DictationCleanupOutcome;
using FailureReason = DictationCleanupFailureReason;

struct CleanupFixture {
    ManualClock clock{100};
    std::mutex mutex;
    std::vector<std::string> events;
    std::shared_ptr<testing::FakeCleanupEngine> engine =
        std::make_shared<testing::FakeCleanupEngine>();

    void note(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }

    Task<DictationCleanupStepResult> run(DictationStyle style,
                                         std::function<Task<void>()> preparation = {},
                                         bool withEngine = true) {
        auto progress = [this](const PipelineProgress& value) {
            note(value.preparation() ? "cleaning(value)" : "cleaning");
        };
        return applyDictationCleanup("hello there", style, withEngine ? engine : nullptr,
                                     std::move(preparation), "asked-model", "asked-rev",
                                     std::move(progress), clock);
    }
};

TEST(DictationCleanupStep, EveryFailureOfTheModelComesBackAsDataWithTheGivenText) {
    const auto preparationError = std::make_exception_ptr(std::runtime_error("load failed"));
    const auto generationError = std::make_exception_ptr(std::runtime_error("decode failed"));
    struct Row {
        std::string name;
        std::string answer;
        std::exception_ptr engineFailure;
        std::exception_ptr preparationFailure;
        std::string text;
        Outcome outcome;
        std::optional<FailureReason> reason;
        std::optional<DiagnosticCause> cause;
    };
    const std::vector<Row> rows = {
        {"applied and trimmed", " \n Hello there. \n", nullptr, nullptr, "Hello there.",
         Outcome::applied, std::nullopt, std::nullopt},
        {"only white space", " \n\t ", nullptr, nullptr, "hello there", Outcome::outputRejected,
         FailureReason::emptyOutput, std::nullopt},
        {"rejected by the engine's checks", "",
         std::make_exception_ptr(
             DictationCleanupError::rejectedOutput(FailureReason::repeatedText)),
         nullptr, "hello there", Outcome::outputRejected, FailureReason::repeatedText,
         std::nullopt},
        {"generation fails", "", generationError, nullptr, "hello there", Outcome::generationFailed,
         FailureReason::generationFailed,
         causeAtStage(DiagnosticCause::Reason::cleanupGenerationFailed, generationError)},
        {"preparation fails", "Hello.", nullptr, preparationError, "hello there",
         Outcome::generationFailed, FailureReason::preparationFailed,
         causeAtStage(DiagnosticCause::Reason::cleanupPreparationFailed, preparationError)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CleanupFixture f;
        f.engine->answer = row.answer;
        f.engine->failure = row.engineFailure;
        f.engine->whileCleaning = [&] { f.clock.advance(0.5); };
        std::function<Task<void>()> preparation = [&f, failure =
                                                           row.preparationFailure]() -> Task<void> {
            f.note("preparation");
            f.clock.advance(0.25);
            if (failure) {
                std::rethrow_exception(failure);
            }
            co_return;
        };
        const auto result = blockingWait(f.run(DictationStyle::formal, preparation));
        EXPECT_EQ(result.text, row.text);
        ASSERT_TRUE(result.provenance);
        EXPECT_EQ(result.provenance->outcome, row.outcome);
        EXPECT_EQ(result.provenance->modelID, "cleanup-1");
        EXPECT_EQ(result.provenance->modelRevision, "rev-7");
        EXPECT_EQ(result.provenance->adapterVersion, "adapter-3");
        EXPECT_EQ(result.provenance->style, DictationStyle::formal);
        EXPECT_EQ(result.failureReason, row.reason);
        EXPECT_EQ(result.cause, row.cause);
        // The duration includes the wait for preparation.
        EXPECT_DOUBLE_EQ(result.provenance->processingDuration,
                         row.preparationFailure ? 0.25 : 0.75);
        // The first report comes before the preparation wait.
        ASSERT_GE(f.events.size(), 2U);
        EXPECT_EQ(f.events[0], "cleaning");
        EXPECT_EQ(f.events[1], "preparation");
    }
}

TEST(DictationCleanupStep, StyleNoneAndMissingEngineCallNothing) {
    CleanupFixture f;
    bool prepared = false;
    std::function<Task<void>()> preparation = [&]() -> Task<void> {
        prepared = true;
        co_return;
    };
    const auto none = blockingWait(f.run(DictationStyle::none, preparation));
    EXPECT_EQ(none.text, "hello there");
    EXPECT_FALSE(none.provenance);
    EXPECT_FALSE(none.failureReason);

    const auto missing = blockingWait(f.run(DictationStyle::email, preparation, false));
    EXPECT_EQ(missing.text, "hello there");
    ASSERT_TRUE(missing.provenance);
    EXPECT_EQ(missing.provenance->outcome, Outcome::modelUnavailable);
    EXPECT_EQ(missing.provenance->modelID, "asked-model");
    EXPECT_EQ(missing.provenance->modelRevision, "asked-rev");
    EXPECT_EQ(missing.provenance->adapterVersion, "unavailable");
    EXPECT_EQ(missing.provenance->context, DictationContext::email);
    EXPECT_EQ(missing.failureReason, FailureReason::modelUnavailable);
    EXPECT_EQ(missing.cause,
              DiagnosticCause::plain(DiagnosticCause::Reason::cleanupModelUnavailable));
    EXPECT_FALSE(prepared);
    EXPECT_TRUE(f.events.empty());
    EXPECT_TRUE(f.engine->requests().empty());
}

TEST(DictationCleanupStep, CancellingWhileTheModelGeneratesThrowsCancellation) {
    CleanupFixture f;
    f.engine->gate = OneShot<std::string>();
    auto handle = spawn(sharedThreadPool(), f.run(DictationStyle::formal));
    ASSERT_TRUE(f.engine->changed.waitUntil([&] { return !f.engine->requests().empty(); }));
    handle.cancel();
    ASSERT_TRUE(testing::finishes(handle));
    EXPECT_THROW(handle.result(), CancellationError);
}

} // namespace
} // namespace vell
