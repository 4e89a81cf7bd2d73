#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMLXLanguage/Cleanup/CleanupText.hpp"
#include "VellMLXLanguage/Cleanup/S1CleanupEngine.hpp"
#include "VellMLXLanguage/Generation/TokenIterator.hpp"
#include "VellMLXLanguage/Model/LanguageModelContainer.hpp"
#include "VellMLXLanguage/testing/TinyLanguageModel.hpp"
#include "VellMLXRuntime/testing/TestRuntime.hpp"
#include "VellPlatform/testing/Memory/FakePhysicalMemory.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>

namespace vell {
namespace {

class CleanupEngineTest : public ::testing::Test {
protected:
    ~CleanupEngineTest() override { blockingWait(residency.shutdown()); }

    std::shared_ptr<S1CleanupEngine> engine(const std::filesystem::path& folder) {
        return S1CleanupEngine::make(folder, residency, runtime);
    }
    void writeModel() {
        testing::writeTinyLanguageModel(folder.path(), {2, 320, true});
        testing::writeTinyTokenizer(folder.path());
    }

    testing::TemporaryFolder folder;
    ManualClock clock;
    LanguageModelResidency residency{sharedThreadPool(), clock, 90};
    testing::CountingBufferCache cache;
    platform::testing::FakePhysicalMemory memory{std::uint64_t{16} << 30};
    MLXRuntimeCoordinator runtime{sharedThreadPool(), cache, memory};
    testing::RuntimeDrain drain{runtime};
};

TEST_F(CleanupEngineTest, StyleNoneReturnsTheTranscriptWithoutAModel) {
    const auto cleanup = engine(folder / "absent");
    const std::string transcript = "  so um\nhello  ";
    EXPECT_EQ(blockingWait(cleanup->clean(
                  DictationCleanupRequest::of(transcript, DictationStyle::none), {})),
              transcript);
    EXPECT_EQ(blockingWait(cleanup->readiness()), EngineReadiness::notPrepared());
    EXPECT_EQ(MLXCleanupModelCatalog::makeEngine("vell.other", folder.path()), nullptr);
    EXPECT_NE(MLXCleanupModelCatalog::makeEngine("vell.z1-eroz-mlx-4bit", folder.path()), nullptr);
}

TEST_F(CleanupEngineTest, MissingAndDamagedModelsFailTheirPreparation) {
    const auto cleanup = engine(folder.path());
    try {
        blockingWait(cleanup->prepare({}));
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "Z1-eroz by Vedivazavaze is not downloaded.");
        EXPECT_EQ(error.cause()->reason(), DiagnosticCause::Reason::modelFilesMissing);
    }
    EXPECT_EQ(blockingWait(cleanup->readiness()),
              EngineReadiness::failed("Z1-eroz by Vedivazavaze is not downloaded."));

    writeModel();
    std::filesystem::remove(folder / "tokenizer.json");
    EXPECT_THROW(blockingWait(cleanup->prepare({})), VellError);
    const auto readiness = blockingWait(cleanup->readiness());
    ASSERT_EQ(readiness.kind(), EngineReadiness::Case::failed);
    EXPECT_NE(readiness.failureMessage()->find("could not load: The model folder has no readable "
                                               "tokenizer.json"),
              std::string::npos)
        << *readiness.failureMessage();
}

TEST_F(CleanupEngineTest, PreparesCleansAndUnloads) {
    writeModel();
    const auto cleanup = engine(folder.path());
    std::mutex lock;
    std::vector<ModelPreparationProgress> reports;
    blockingWait(cleanup->prepare([&](const ModelPreparationProgress& p) {
        std::lock_guard guard(lock);
        reports.push_back(p);
    }));
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, "Checking Z1-eroz by Vedivazavaze files");
    EXPECT_EQ(reports[1].phase, ModelPreparationPhase::warming);
    EXPECT_EQ(reports[2].fractionCompleted, 1.0);
    EXPECT_EQ(blockingWait(cleanup->readiness()), EngineReadiness::ready());

    // What the engine must give: the greedy reply of the same model to the same prompt, or the
    // rejection the output checks make of it.
    const auto request = DictationCleanupRequest::of("so um hello there how are you today friend",
                                                     DictationStyle::casual);
    const auto container =
        LanguageModelContainer::load(folder.path(), LocalLanguageTokenizerLoader());
    std::string expected;
    std::optional<DictationCleanupFailureReason> expectedRejection;
    container->perform([&](const LanguageModelContainer::Context& context) {
        const nlohmann::json messages = {
            {{"role", "system"}, {"content", cleanup_text::systemPrompt}},
            {{"role", "user"}, {"content", cleanup_text::userPrompt(request.transcript, request)}}};
        const auto prompt = context.tokenizer.applyChatTemplate(
            messages, {}, {{"enable_thinking", false}, {"add_generation_prompt", true}});
        GenerateParameters greedy;
        greedy.temperature = 0;
        greedy.maxTokens = cleanup_text::maximumNewTokens(static_cast<std::int64_t>(prompt.size()));
        TokenIterator tokens(context.model, context.model.makeCache(), prompt, greedy);
        std::vector<std::int32_t> ids;
        bool completed = false;
        while (const auto token = tokens.next()) {
            if (context.eosTokenIds.count(*token) != 0) {
                completed = true;
                break;
            }
            ids.push_back(*token);
        }
        expected =
            std::string(text::trimmingWhitespacesAndNewlines(context.tokenizer.decode(ids, true)));
        if (!completed) {
            expectedRejection = DictationCleanupFailureReason::outputLimit;
            return;
        }
        try {
            cleanup_text::validate(expected, request.transcript);
        } catch (const DictationCleanupError& error) {
            expectedRejection = error.failureReason();
        }
    });
    try {
        EXPECT_EQ(blockingWait(cleanup->clean(request, {})), expected);
        EXPECT_EQ(expectedRejection, std::nullopt);
    } catch (const DictationCleanupError& error) {
        EXPECT_EQ(expectedRejection, error.failureReason());
    }
    EXPECT_EQ(blockingWait(residency.residentOwner()).has_value(), true);
    // A rejected output leaves the model loaded.
    EXPECT_EQ(blockingWait(cleanup->readiness()), EngineReadiness::ready());

    blockingWait(cleanup->releaseResources());
    EXPECT_EQ(blockingWait(cleanup->readiness()), EngineReadiness::notPrepared());
    EXPECT_EQ(blockingWait(residency.residentOwner()), std::nullopt);
    EXPECT_GE(cache.clears.load(), 1);
}

} // namespace
} // namespace vell
