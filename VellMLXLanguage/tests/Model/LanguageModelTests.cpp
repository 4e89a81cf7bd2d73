#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellMLXLanguage/Generation/TokenIterator.hpp"
#include "VellMLXLanguage/Model/LanguageModel.hpp"
#include "VellMLXLanguage/Model/LanguageModelError.hpp"
#include "VellMLXLanguage/testing/TinyLanguageModel.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace vell {
namespace {

using testing::TinyLanguageModelOptions;

std::int32_t argmax(const std::vector<float>& logits) {
    return static_cast<std::int32_t>(std::max_element(logits.begin(), logits.end()) -
                                     logits.begin());
}

void expectClose(const std::vector<float>& actual, const std::vector<float>& expected,
                 float tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "logit " << i;
    }
}

TEST(LanguageModel, GreedyGenerationFollowsTheReferenceForwardPass) {
    const struct {
        const char* name;
        bool tied;
        std::string modelType;
    } cases[] = {{"qwen3 tied", true, "qwen3"},
                 {"qwen3 separate head", false, "qwen3"},
                 {"minicpm tied", true, "minicpm"},
                 {"minicpm separate head", false, "minicpm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        TinyLanguageModelOptions options;
        options.tiedEmbeddings = c.tied;
        options.modelType = c.modelType;
        const auto weights = testing::writeTinyLanguageModel(folder.path(), options);
        const auto model = loadLanguageModel(folder.path());
        EXPECT_EQ(model->configuration().eosTokenIds, (std::set<std::int32_t>{3, 4}));

        const std::vector<std::int32_t> prompt = {5, 17, 200, 42};
        GenerateParameters greedy;
        greedy.temperature = 0;
        greedy.maxTokens = 6;
        TokenIterator iterator(*model, model->makeCache(), prompt, greedy);
        std::vector<std::int32_t> sequence = prompt;
        while (const auto token = iterator.next()) {
            sequence.push_back(*token);
        }
        ASSERT_EQ(sequence.size(), prompt.size() + 6);

        // Each generated token is the largest logit of the reference after what precedes it.
        const auto reference = testing::referenceLogits(weights, options, sequence);
        for (std::size_t i = prompt.size(); i < sequence.size(); ++i) {
            EXPECT_EQ(sequence[i], argmax(reference[i - 1])) << "token " << i;
        }
        LanguageModelCache cache = model->makeCache();
        expectClose(model->forward(prompt, cache), reference[prompt.size() - 1], 2e-3f);
    }
}

TEST(LanguageModel, CopiedPrefixCacheGivesTheLogitsOfAFullPass) {
    for (const std::string type : {"qwen3", "minicpm"}) {
        SCOPED_TRACE(type);
        testing::TemporaryFolder folder;
        TinyLanguageModelOptions options;
        options.modelType = type;
        testing::writeTinyLanguageModel(folder.path(), options);
        const auto model = loadLanguageModel(folder.path());
        const std::vector<std::int32_t> prefix = {9, 8, 7, 6, 5};
        LanguageModelCache shared = model->makeCache();
        model->forward(prefix, shared);

        for (const std::vector<std::int32_t>& rest :
             {std::vector<std::int32_t>{1, 2, 3}, std::vector<std::int32_t>{100},
              std::vector<std::int32_t>{44, 45}}) {
            LanguageModelCache copy = shared;
            const auto continued = model->forward(rest, copy);
            EXPECT_EQ(copy.length, static_cast<std::int64_t>(prefix.size() + rest.size()));
            std::vector<std::int32_t> whole = prefix;
            whole.insert(whole.end(), rest.begin(), rest.end());
            LanguageModelCache fresh = model->makeCache();
            expectClose(continued, model->forward(whole, fresh), 1e-3f);
        }
        EXPECT_EQ(shared.length, 5);
    }
}

// The Liquid model's convolution state travels in the cache: token by token, a prompt at once,
// and a continuation from a copied cache all give the reference's logits.
TEST(LanguageModel, LiquidModelFollowsTheReference) {
    testing::TemporaryFolder folder;
    const auto weights = testing::writeTinyLiquidModel(folder.path());
    const auto model = loadLanguageModel(folder.path());
    EXPECT_EQ(model->configuration().intermediateSize, 128);
    const std::vector<std::int32_t> tokens = {5, 17, 200, 42, 9, 100};
    const auto reference = testing::referenceLiquidLogits(weights, {}, tokens);

    LanguageModelCache stepwise = model->makeCache();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        expectClose(model->forward({tokens[i]}, stepwise), reference[i], 2e-3f);
    }
    LanguageModelCache prefix = model->makeCache();
    expectClose(model->forward({5, 17, 200}, prefix), reference[2], 2e-3f);
    for (int repeat = 0; repeat < 2; ++repeat) {
        LanguageModelCache copy = prefix;
        expectClose(model->forward({42, 9, 100}, copy), reference[5], 2e-3f);
    }

    GenerateParameters greedy;
    greedy.temperature = 0;
    greedy.maxTokens = 4;
    TokenIterator iterator(*model, model->makeCache(), tokens, greedy);
    std::vector<std::int32_t> sequence = tokens;
    while (const auto token = iterator.next()) {
        sequence.push_back(*token);
    }
    const auto full = testing::referenceLiquidLogits(weights, {}, sequence);
    for (std::size_t i = tokens.size(); i < sequence.size(); ++i) {
        EXPECT_EQ(sequence[i], argmax(full[i - 1])) << "token " << i;
    }
}

// The folder is written whole, then one thing in it is damaged.
TEST(LanguageModel, DamagedFoldersAreRefusedAtLoad) {
    const struct {
        const char* name;
        std::function<void(testing::TensorMap&, nlohmann::json&)> damage;
        std::string message;
    } cases[] = {
        {"missing norm", [](auto& w, auto&) { w.erase("model.layers.1.input_layernorm.weight"); },
         "model.layers.1.input_layernorm.weight"},
        {"misshapen norm",
         [](auto& w, auto&) { w["model.norm.weight"] = testing::randomTensor({63}, 1); },
         "model.norm.weight"},
        {"wrong bits", [](auto&, auto& config) { config["quantization"]["bits"] = 8; }, "bits"},
        {"missing minicpm norm",
         [](auto& w, auto& config) {
             config["model_type"] = "minicpm";
             w.erase("model.layers.0.self_attn.q_norm.weight");
             w.erase("model.layers.0.self_attn.k_norm.weight");
             w.erase("model.layers.0.post_attention_layernorm.weight");
         },
         "model.layers.0.post_attention_layernorm.weight"},
        {"missing output head", [](auto&, auto& config) { config["tie_word_embeddings"] = false; },
         "lm_head"},
        {"unknown architecture", [](auto&, auto& config) { config["model_type"] = "mamba"; },
         "Unsupported model architecture \"mamba\""},
        {"missing size", [](auto&, auto& config) { config.erase("hidden_size"); },
         "\"hidden_size\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryFolder folder;
        auto weights = testing::writeTinyLanguageModel(folder.path());
        nlohmann::json config = nlohmann::json::parse(std::ifstream(folder / "config.json"));
        c.damage(weights, config);
        tensor::save_safetensors((folder / "model.safetensors").string(), weights);
        std::ofstream(folder / "config.json") << config.dump();
        try {
            loadLanguageModel(folder.path());
            ADD_FAILURE() << "loaded";
        } catch (const std::exception& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    testing::TemporaryFolder empty;
    EXPECT_THROW(loadLanguageModel(empty.path()), LanguageModelError);
}

} // namespace
} // namespace vell
