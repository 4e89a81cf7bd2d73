#include "VellQwenRuntime/Transcription/Qwen3ASRModel.hpp"

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellQwenRuntime/Errors/QwenFailureClassification.hpp"
#include "VellQwenRuntime/ModelLoading/ClearParameters.hpp"
#include "VellQwenRuntime/ModelLoading/Qwen3ASRLoadError.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRRecognitionError.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoadingError.hpp"
#include "VellQwenRuntime/testing/TinyModel.hpp"
#include "VellTensor/Core/Allocator.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>

namespace vell {
namespace {

namespace t = vell::tensor;
using Reports = std::vector<std::pair<double, std::string>>;

// What `work` writes to standard output and standard error: a helper process's standard output
// carries its protocol, so the model's code must write nothing there.
std::string printedDuring(const std::function<void()>& work) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
        work();
    } catch (...) {
        (void)::testing::internal::GetCapturedStdout();
        (void)::testing::internal::GetCapturedStderr();
        throw;
    }
    std::string printed = ::testing::internal::GetCapturedStdout();
    return printed + ::testing::internal::GetCapturedStderr();
}

struct Loaded {
    std::unique_ptr<Qwen3ASRModel> model;
    Reports reports;
    std::string printed;
};

Loaded loadFolder(const std::filesystem::path& folder) {
    Loaded loaded;
    loaded.printed = printedDuring([&] {
        loaded.model = Qwen3ASRModel::load(testing::tinyModelEncoderConfig(),
                                           testing::tinyModelDecoderConfig(), folder,
                                           [&](double fraction, const std::string& message) {
                                               loaded.reports.emplace_back(fraction, message);
                                           });
    });
    return loaded;
}

const Reports allSteps = {{0.1, "Loading tokenizer"},
                          {0.2, "Loading audio encoder"},
                          {0.65, "Loading text decoder"},
                          {1.0, "Ready"}};

TEST(Qwen3ASRModelLoading, ACompleteFolderGivesAReadyModel) {
    testing::TemporaryFolder folder;
    testing::writeTinyModelFolder(folder.path(), testing::craftedDecoderCheckpoint());
    const Loaded loaded = loadFolder(folder.path());
    EXPECT_EQ(loaded.reports, allSteps);
    EXPECT_EQ(loaded.printed, "");
    ASSERT_TRUE(loaded.model);
    EXPECT_TRUE(loaded.model->isLoaded());
    ASSERT_TRUE(loaded.model->textDecoder);
    ASSERT_TRUE(loaded.model->tokenizer);
    std::string text;
    EXPECT_EQ(printedDuring(
                  [&] { text = loaded.model->transcribe(testing::syntheticAudio(16000), 16000); }),
              "");
    EXPECT_EQ(text, "Hello");
}

TEST(Qwen3ASRModelLoading, MissingFilesAreNamedInOrderBeforeAnythingIsRead) {
    struct Case {
        const char* name;
        std::vector<const char*> removed;
        const char* missing;
    };
    const std::vector<Case> cases = {
        {"weights", {"model.safetensors"}, "model.safetensors"},
        {"weights before the tokenizer", {"model.safetensors", "vocab.json"}, "model.safetensors"},
        {"vocabulary and merges", {"vocab.json", "merges.txt"}, "vocab.json"},
        {"merges", {"merges.txt"}, "merges.txt"},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder folder;
        testing::writeTinyModelFolder(folder.path(), testing::craftedDecoderCheckpoint());
        for (const char* name : c.removed)
            std::filesystem::remove(folder / name);
        // Other weight files do not stand in for "model.safetensors".
        std::ofstream(folder / "extra.safetensors") << "x";
        for (const bool byIdentifier : {false, true}) {
            Reports reports;
            const auto record = [&](double fraction, const std::string& message) {
                reports.emplace_back(fraction, message);
            };
            try {
                if (byIdentifier) {
                    (void)Qwen3ASRModel::load("mlx-community/Qwen3-ASR-0.6B-8bit", folder.path(),
                                              record);
                } else {
                    (void)Qwen3ASRModel::load(testing::tinyModelEncoderConfig(),
                                              testing::tinyModelDecoderConfig(), folder.path(),
                                              record);
                }
                ADD_FAILURE() << c.name;
            } catch (const Qwen3ASRLoadError& error) {
                EXPECT_EQ(error.fileName(), c.missing) << c.name;
                EXPECT_EQ(std::string(error.what()),
                          std::string("The installed Qwen model is missing ") + c.missing + ".");
                EXPECT_EQ(QwenFailureClassification::cause(error)->reason(),
                          DiagnosticCause::Reason::modelFilesMissing);
            }
            EXPECT_TRUE(reports.empty()) << c.name;
        }
    }
}

TEST(Qwen3ASRModelLoading, DamagedCheckpointsFailAtLoadNamingTheStep) {
    struct Case {
        const char* name;
        std::function<void(testing::TensorMap&)> damage;
        std::size_t reportsBeforeFailure;
    };
    const std::vector<Case> cases = {
        {"encoder tensor missing", [](testing::TensorMap& m) { m.erase("audio_tower.proj2.bias"); },
         2},
        {"encoder tensor misshapen",
         [](testing::TensorMap& m) {
             m.insert_or_assign("audio_tower.ln_post.weight", t::ones({7}));
         },
         2},
        {"decoder tensor missing",
         [](testing::TensorMap& m) { m.erase("model.layers.1.mlp.down_proj.scales"); }, 3},
        {"decoder norm misshapen",
         [](testing::TensorMap& m) { m.insert_or_assign("model.norm.weight", t::ones({63})); }, 3},
    };
    for (const auto& c : cases) {
        testing::TemporaryFolder folder;
        testing::writeTinyModelFolder(folder.path(), testing::craftedDecoderCheckpoint());
        testing::TensorMap all = t::load_safetensors((folder / "model.safetensors").string()).first;
        c.damage(all);
        t::save_safetensors((folder / "model.safetensors").string(), all);
        Reports reports;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_ANY_THROW((void)Qwen3ASRModel::load(
            testing::tinyModelEncoderConfig(), testing::tinyModelDecoderConfig(), folder.path(),
            [&](double f, const std::string& m) { reports.emplace_back(f, m); }))
            << c.name;
        (void)::testing::internal::GetCapturedStdout();
        (void)::testing::internal::GetCapturedStderr();
        EXPECT_EQ(reports, Reports(allSteps.begin(),
                                   allSteps.begin() + static_cast<long>(c.reportsBeforeFailure)))
            << c.name;
    }
}

TEST(Qwen3ASRModelLoading, UnloadingFreesEveryWeightOnce) {
    testing::TemporaryFolder folder;
    testing::writeTinyModelFolder(folder.path(), testing::craftedDecoderCheckpoint());
    const Loaded loaded = loadFolder(folder.path());
    Qwen3ASRModel& model = *loaded.model;

    std::int64_t expected = 0;
    for (const auto& [path, value] : model.audioEncoder->parameters())
        expected += static_cast<std::int64_t>(value.nbytes());
    for (const auto& [path, value] : model.textDecoder->parameters())
        expected += static_cast<std::int64_t>(value.nbytes());
    EXPECT_EQ(model.memoryFootprint(), expected);
    EXPECT_GT(expected, 151936 * 64); // at least the 8-bit token table

    model.unload();
    EXPECT_FALSE(model.isLoaded());
    EXPECT_EQ(model.memoryFootprint(), 0);
    for (const auto& [path, value] : model.audioEncoder->parameters())
        EXPECT_EQ(value.size(), 0) << path;
    for (const auto& [path, value] : model.textDecoder->parameters())
        EXPECT_EQ(value.size(), 0) << path;
    EXPECT_EQ(t::get_cache_memory(), 0u);
    EXPECT_TRUE(model.textDecoder && model.tokenizer); // the parts stay attached

    model.unload(); // a second call does nothing
    EXPECT_FALSE(model.isLoaded());
    // Its empty weights are never computed with: recognition refuses with a clear error.
    const auto audio = testing::syntheticAudio(16000);
    EXPECT_THROW(model.transcribe(audio, 16000, Qwen3DecodingOptions{}), Qwen3ASRRecognitionError);
    EXPECT_THROW(model.transcribe(audio, 16000), Qwen3ASRRecognitionError);
    EXPECT_THROW(model.transcribeBatch({audio}, 16000), Qwen3ASRRecognitionError);
}

TEST(Qwen3ASRModelLoading, UnloadingAModelWithoutADecoderClearsTheEncoder) {
    Qwen3ASRModel model(testing::tinyModelEncoderConfig(), testing::tinyModelDecoderConfig());
    EXPECT_GT(model.memoryFootprint(), 0);
    model.unload();
    EXPECT_EQ(model.memoryFootprint(), 0);
    EXPECT_FALSE(model.isLoaded());
}

} // namespace
} // namespace vell
