#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCohereRuntime/Fusion/CohereDictionaryFusion.hpp"
#include "VellCohereRuntime/Model/CohereTranscribeModel.hpp"
#include "VellCohereRuntime/SentencePiece/SentencePieceEncoder.hpp"
#include "VellCohereRuntime/testing/TinyCohereModel.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace vell {
namespace {

namespace ts = vell::tensor;
using Case = CohereTranscribeError::Case;

class CohereModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        trained_ = new testing::TrainedTokenizer(
            testing::trainTokenizer(testing::scratchFolder("model-tokenizer")));
    }
    static void TearDownTestSuite() { delete trained_; }

    // A complete tiny model folder; `edit` changes the weights, `json` the configuration.
    std::filesystem::path folder(const std::string& name, testing::TinyModelOptions options = {},
                                 const std::function<void(nlohmann::json&)>& json = {}) {
        const auto dir = testing::scratchFolder(name);
        for (const char* file : {"tokenizer.model", "tokenizer_config.json"}) {
            std::filesystem::copy_file(trained_->directory / file, dir / file);
        }
        const auto weights = testing::tinyWeights(config(), dir, options);
        testing::writeTinyModel(dir, config(), weights);
        if (json) {
            auto value = testing::configJSON(config());
            json(value);
            std::ofstream(dir / "config.json") << value.dump();
        }
        return dir;
    }
    static CohereTranscribeConfig config() {
        return testing::tinyCohereConfig(trained_->processor->GetPieceSize());
    }
    static std::unique_ptr<CohereTranscribeModel> load(const std::filesystem::path& dir) {
        return CohereTranscribeModel::load(dir, config(), {});
    }
    static Case failure(const std::function<void()>& action) {
        try {
            action();
        } catch (const CohereTranscribeError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "no CohereTranscribeError";
        return Case::missingFile;
    }
    // lm_head answers `token` whatever the audio: zero weights, a one-hot bias.
    // The end token gets `endValue` (ties go to the lower id, and the end token's is low).
    static void answerAlways(CohereTranscribeModel& model, std::int64_t token, float value = 5,
                             float endValue = 0) {
        std::vector<float> bias(static_cast<std::size_t>(config().vocabSize), 0.0f);
        bias[static_cast<std::size_t>(eos())] = endValue;
        bias[static_cast<std::size_t>(token)] = value;
        model.update({{"lm_head.weight", ts::zeros({config().vocabSize, 64})},
                      {"lm_head.bias", ts::array(bias, {config().vocabSize})}});
    }
    static std::vector<float> speech(std::size_t n = 8000) {
        std::vector<float> samples(n);
        for (std::size_t i = 0; i < n; ++i) {
            samples[i] = 0.3f * std::sin(0.07f * static_cast<float>(i));
        }
        return samples;
    }
    static std::int64_t eos() { return trained_->specialIDs.at("<|endoftext|>"); }
    static testing::TrainedTokenizer* trained_;
};
testing::TrainedTokenizer* CohereModel::trained_ = nullptr;

TEST_F(CohereModel, SilentOrEmptyWindowsReturnEmptyWithoutModelWork) {
    auto model = load(folder("silent"));
    answerAlways(*model, 100); // would never end
    for (const auto& samples :
         {std::vector<float>{}, std::vector<float>(16000, 0.0f), std::vector<float>(300, 1e-5f)}) {
        const auto result = model->transcribe(samples, CohereLanguage::english, nullptr, 16, {});
        EXPECT_EQ(result.text, "");
        EXPECT_FALSE(result.dictionaryUsed);
        EXPECT_EQ(result.dictionaryDuration, 0.0);
    }
}

TEST_F(CohereModel, AudioBoundsAndFiniteness) {
    auto model = load(folder("bounds"));
    answerAlways(*model, eos());
    const auto limit = static_cast<std::size_t>(16000 * 35);
    std::vector<float> tooLong(limit + 1, 0.0f);
    EXPECT_EQ(failure([&] { model->transcribe(tooLong, CohereLanguage::english, 8, {}); }),
              Case::invalidAudio);
    for (const float bad : {std::numeric_limits<float>::infinity(), std::nanf("")}) {
        auto samples = speech();
        samples[1234] = bad;
        EXPECT_EQ(failure([&] { model->transcribe(samples, CohereLanguage::english, 8, {}); }),
                  Case::invalidAudio);
    }
    std::vector<float> exact(limit, 0.0f);
    EXPECT_EQ(model->transcribe(exact, CohereLanguage::english, 8, {}), "");
}

TEST_F(CohereModel, TheBudgetEndsInTheTokenLimitOrCancellation) {
    auto model = load(folder("budget"));
    EXPECT_EQ(model->config().encoder.nLayers, 2);
    const auto normalToken = trained_->processor->PieceToId("\xE2\x96\x81the");
    answerAlways(*model, normalToken);
    // Polls: start, two encoder layers and after them, after the encoder, one per choice, and
    // once more when the budget runs out.
    for (const std::int64_t budget : {0, 1, 3}) {
        int polls = 0;
        EXPECT_EQ(failure([&] {
                      model->transcribe(speech(), CohereLanguage::english, budget,
                                        [&] { return ++polls < 0; });
                  }),
                  Case::tokenLimitReached);
        EXPECT_EQ(polls, 5 + budget + 1) << budget;
    }
    // Cancellation requested during the last budgeted step wins over the token limit.
    int polls = 0;
    EXPECT_THROW(model->transcribe(speech(), CohereLanguage::english, 3,
                                   [&] { return ++polls == 5 + 3 + 1; }),
                 CancellationError);
    // The sequence length caps the budget: 40 positions minus the 9-token prompt.
    polls = 0;
    EXPECT_EQ(failure([&] {
                  model->transcribe(speech(), CohereLanguage::english, 512,
                                    [&] { return ++polls < 0; });
              }),
              Case::tokenLimitReached);
    EXPECT_EQ(polls, 5 + 31 + 1);
}

TEST_F(CohereModel, EndTokenFirstGivesEmptyText) {
    auto model = load(folder("eos"));
    answerAlways(*model, eos());
    const auto result = model->transcribe(speech(), CohereLanguage::german, nullptr, 16, {});
    EXPECT_EQ(result.text, "");
    EXPECT_FALSE(result.dictionaryUsed);
}

TEST_F(CohereModel, ADictionarySpellsItsTermAndEnds) {
    const auto dir = folder("dictionary");
    auto model = load(dir);
    answerAlways(*model, trained_->processor->PieceToId("\xE2\x96\x81the"), 1.0f, -1.0f);
    const auto dictionary = std::make_shared<CoherePreparedDictionary>(
        dir, std::vector<std::string>{"Kubernetes"}, std::nullopt, 2.0f, std::function<bool()>{});
    const auto result = model->transcribe(speech(), CohereLanguage::english, dictionary, 16, {});
    EXPECT_EQ(result.text, "kubernetes");
    EXPECT_TRUE(result.dictionaryUsed);
    EXPECT_FALSE(result.dictionaryFailure);
    EXPECT_GT(result.dictionaryDuration, 0.0);
}

TEST_F(CohereModel, TrainingCodeNamesLoadToTheSameModel) {
    const auto own = load(folder("own-names"));
    const auto source = load(folder(
        "source-names",
        {21, false, [](ts::nn::WeightMap& w) {
             ts::nn::WeightMap renamed;
             for (auto [name, value] : w) {
                 std::string n = name;
                 const auto replace = [&](const std::string& from, const std::string& to) {
                     if (n.rfind(from, 0) == 0) {
                         n = to + n.substr(from.size());
                     }
                 };
                 replace("encoder.subsampling.", "encoder.pre_encode.");
                 replace("decoder.core.", "transf_decoder._decoder.");
                 replace("decoder.embedding.", "transf_decoder._embedding.");
                 replace("bridge_proj.", "encoder_decoder_proj.");
                 replace("lm_head.", "log_softmax.mlp.layer0.");
                 for (const char* conv : {"conv0", "conv2", "conv3", "conv5", "conv6"}) {
                     const std::string tree = std::string("encoder.pre_encode.") + conv + ".";
                     if (n.rfind(tree, 0) == 0) {
                         n = "encoder.pre_encode.conv." + std::string(conv + 4) + "." +
                             n.substr(tree.size());
                         if (value.ndim() == 4) {
                             value = ts::contiguous(ts::transpose(value, {0, 3, 1, 2}));
                         }
                     }
                 }
                 if (n.find(".conv.") != std::string::npos && value.ndim() == 3) {
                     value = ts::contiguous(ts::transpose(value, {0, 2, 1}));
                 }
                 for (const auto& [from, to] :
                      {std::pair{"self_attn.out_proj.", "self_attn.linear_out."},
                       std::pair{"self_attn.pos_proj.", "self_attn.linear_pos."},
                       std::pair{"first_sub_layer.out_proj.", "first_sub_layer.out_projection."}}) {
                     if (const auto at = n.find(from); at != std::string::npos) {
                         n.replace(at, std::string(from).size(), to);
                     }
                 }
                 if (const auto at = n.find(".qkv_proj."); at != std::string::npos) {
                     const bool decoder = n.rfind("transf_decoder", 0) == 0;
                     const auto parts = ts::split(value, 3, 0);
                     const char* names[3][2] = {{".linear_q.", ".query_net."},
                                                {".linear_k.", ".key_net."},
                                                {".linear_v.", ".value_net."}};
                     for (int p = 0; p < 3; ++p) {
                         renamed.emplace(n.substr(0, at) + names[p][decoder ? 1 : 0] +
                                             n.substr(at + 10),
                                         ts::contiguous(parts[static_cast<std::size_t>(p)]));
                     }
                     continue;
                 }
                 renamed.emplace(n, value);
             }
             renamed.emplace("encoder.layers.0.conv.batch_norm.num_batches_tracked", ts::zeros({}));
             renamed.emplace("preprocessor.featurizer.fb", ts::zeros({3}));
             renamed.emplace("transf_decoder._embedding.position_embedding.pos_enc",
                             ts::zeros({4, 4}));
             w = renamed;
         }}));
    const auto ownParameters = own->parameters();
    const auto sourceParameters = source->parameters();
    ASSERT_EQ(ownParameters.size(), sourceParameters.size());
    for (const auto& [path, value] : ownParameters) {
        EXPECT_EQ(sourceParameters.at(path).to_vector<float>(), value.to_vector<float>()) << path;
    }
}

TEST_F(CohereModel, QuantisedDecoderLayersLoadPacked) {
    const auto model = load(folder("quantised", {21, true, {}}));
    EXPECT_EQ(model->module("decoder.core.layers.0.first_sub_layer.qkv_proj")->kind(),
              "QuantizedLinear");
    EXPECT_EQ(model->module("decoder.core.layers.1.third_sub_layer.dense_out")->kind(),
              "QuantizedLinear");
    EXPECT_EQ(model->module("encoder.layers.0.self_attn.qkv_proj")->kind(), "Linear");
    EXPECT_EQ(model->module("lm_head")->kind(), "Linear");
    auto answering = load(folder("quantised-answer", {21, true, {}}));
    answerAlways(*answering, eos());
    EXPECT_EQ(answering->transcribe(speech(), CohereLanguage::french, 8, {}), "");
}

TEST_F(CohereModel, LoadingReportsTheFirstFaultOfAFolder) {
    using Weights = ts::nn::WeightMap;
    const auto edited = [&](const std::string& name, std::function<void(Weights&)> edit) {
        return folder(name, {21, false, std::move(edit)});
    };
    const auto configured = [&](const std::string& name,
                                std::function<void(nlohmann::json&)> edit) {
        return folder(name, {}, std::move(edit));
    };
    struct Row {
        std::string name;
        std::function<std::filesystem::path()> make;
        Case expected;
    };
    const Row rows[] = {
        {"no value projection",
         [&] {
             return edited("no-value", [](Weights& w) {
                 w.erase("decoder.core.layers.1.second_sub_layer.qkv_proj.weight");
                 w.emplace("transf_decoder._decoder.layers.1.second_sub_layer.query_net.weight",
                           ts::zeros({64, 64}));
                 w.emplace("transf_decoder._decoder.layers.1.second_sub_layer.key_net.weight",
                           ts::zeros({64, 64}));
             });
         },
         Case::incompatibleCheckpoint},
        {"extra tensor",
         [&] {
             return edited("extra",
                           [](Weights& w) { w.emplace("encoder.leftover", ts::zeros({2})); });
         },
         Case::incompatibleCheckpoint},
        {"wrong shape",
         [&] {
             return edited("shape",
                           [](Weights& w) { w.insert_or_assign("lm_head.bias", ts::zeros({3})); });
         },
         Case::incompatibleCheckpoint},
        {"wrong type",
         [&] {
             return edited("type", [](Weights& w) {
                 w.insert_or_assign("decoder.core.final_layer_norm.bias",
                                    ts::zeros({64}, ts::int32));
             });
         },
         Case::incompatibleCheckpoint},
        {"no quantisation",
         [&] { return configured("no-q", [](nlohmann::json& j) { j.erase("quantization"); }); },
         Case::invalidQuantization},
        {"bits 4",
         [&] {
             return configured("bits4", [](nlohmann::json& j) { j["quantization"]["bits"] = 4; });
         },
         Case::invalidQuantization},
        {"bits 6",
         [&] {
             return configured("bits6", [](nlohmann::json& j) { j["quantization"]["bits"] = 6; });
         },
         Case::invalidQuantization},
        {"group 32",
         [&] {
             return configured("group32",
                               [](nlohmann::json& j) { j["quantization"]["group_size"] = 32; });
         },
         Case::invalidQuantization},
        {"mode mxfp4",
         [&] {
             return configured("mxfp4",
                               [](nlohmann::json& j) { j["quantization"]["mode"] = "mxfp4"; });
         },
         Case::invalidQuantization},
        {"model type cohere",
         [&] { return configured("type", [](nlohmann::json& j) { j["model_type"] = "cohere"; }); },
         Case::invalidConfiguration},
        {"decoder layers",
         [&] {
             return configured("layers", [](nlohmann::json& j) {
                 j["transf_decoder"]["config_dict"]["num_layers"] = 6;
             });
         },
         Case::invalidConfiguration},
        {"missing language token",
         [&] {
             const auto dir = folder("no-korean");
             auto text = [&] {
                 std::ifstream in(dir / "tokenizer_config.json");
                 return std::string(std::istreambuf_iterator<char>(in), {});
             }();
             const auto at = text.find("<|ko|>");
             text.replace(at, 6, "<|kx|>");
             std::ofstream(dir / "tokenizer_config.json") << text;
             return dir;
         },
         Case::invalidTokenizer},
    };
    for (const auto& row : rows) {
        const auto dir = row.make();
        EXPECT_EQ(failure([&] { load(dir); }), row.expected) << row.name;
    }
    // A quantisation_config alone is read.
    EXPECT_NO_THROW(load(configured("qconfig", [](nlohmann::json& j) {
        j["quantization_config"] = j["quantization"];
        j.erase("quantization");
    })));
}

TEST_F(CohereModel, MissingFilesAreReportedInFileOrder) {
    const auto dir = folder("missing");
    std::filesystem::remove(dir / "tokenizer.model");
    std::filesystem::remove(dir / "model.safetensors");
    try {
        load(dir);
        ADD_FAILURE();
    } catch (const CohereTranscribeError& error) {
        EXPECT_EQ(error, CohereTranscribeError::missingFile("model.safetensors"));
    }
}

TEST_F(CohereModel, PieceCountMustMatchTheVocabulary) {
    auto expected = config();
    expected.vocabSize += 1;
    const auto dir =
        folder("vocab", {}, [&](nlohmann::json& j) { j["vocab_size"] = expected.vocabSize; });
    EXPECT_EQ(failure([&] { CohereTranscribeModel::load(dir, expected, {}); }),
              Case::invalidTokenizer);
    // The production shape refuses the tiny configuration.
    EXPECT_EQ(failure([&] { CohereTranscribeModel::load(folder("production")); }),
              Case::invalidConfiguration);
}

TEST_F(CohereModel, CancellationIsPolledAtStartAfterReadingAndAtTheEnd) {
    const auto dir = folder("cancel");
    for (const int at : {1, 2, 3}) {
        int polls = 0;
        EXPECT_THROW(CohereTranscribeModel::load(dir, config(), [&] { return ++polls == at; }),
                     CancellationError)
            << at;
    }
}

} // namespace
} // namespace vell
