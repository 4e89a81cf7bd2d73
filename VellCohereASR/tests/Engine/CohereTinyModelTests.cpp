// The whole road on a real tiny model: the engine loads a folder the tests wrote, builds the
// dictionary from its tokenizer, and a session decodes a recording file through the conformer
// and the decoder with dictionary fusion.

#include "VellCohereASR/tests/Engine/CohereEngineFixture.hpp"

#include "VellCohereRuntime/testing/TinyCohereModel.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellTensor/Ops/Ops.hpp"

namespace vell {
namespace {

class CohereTinyModelTest : public testing::CohereEngineTest {
protected:
    // A tiny model whose output head always prefers the word "the" a little, and the end token
    // a little less than anything else, whatever it hears.
    std::filesystem::path writeModel() {
        const auto dir = testing::scratchFolder("engine-tiny");
        const auto trained = testing::trainTokenizer(dir);
        config = testing::tinyCohereConfig(trained.processor->GetPieceSize());
        const auto vocabulary = config.vocabSize;
        const auto the = trained.processor->PieceToId("\xE2\x96\x81the");
        const auto eos = trained.specialIDs.at("<|endoftext|>");
        testing::TinyModelOptions options;
        options.quantizeDecoder = true;
        options.edit = [&](tensor::nn::WeightMap& weights) {
            std::vector<float> bias(static_cast<std::size_t>(vocabulary), 0.0f);
            bias[static_cast<std::size_t>(the)] = 1.0f;
            bias[static_cast<std::size_t>(eos)] = -1.0f;
            weights.insert_or_assign("lm_head.weight", tensor::zeros({vocabulary, 64}));
            weights.insert_or_assign("lm_head.bias", tensor::array(bias, {vocabulary}));
        };
        testing::writeTinyModel(dir, config, testing::tinyWeights(config, dir, options));
        return dir;
    }
    CohereTranscribeConfig config;
};

TEST_F(CohereTinyModelTest, ADictionaryTermIsRecognisedThroughTheWholeRoad) {
    const auto dir = writeModel();
    const auto tiny = config;
    const auto engine = makeEngine(
        [tiny](const std::filesystem::path& directory, const std::function<bool()>& cancelled) {
            return std::make_shared<LoadedCohereModel>(
                CohereTranscribeModel::load(directory, tiny, cancelled));
        },
        &CohereASREngine::makeDictionary, dir);
    DictionarySnapshot dictionary;
    dictionary.revision = "r1";
    DictionaryTerm term;
    term.id = UUID::random();
    term.canonical = "Kubernetes";
    dictionary.terms.push_back(term);
    const auto session = blockingWait(engine->prepareSession(
        ASRSessionConfiguration::fromDictionary(dictionary, VocabularyPolicy::automatic,
                                                DictionaryStrength(100), "English"),
        {}));
    EXPECT_EQ(session->vocabularyPlan().reason, "Experimental Cohere Dictionary assistance.");
    const auto artifact =
        blockingWait(session->transcribeMeetingWindow(audioFile("speech", tone(16000 * 2)), {}));
    EXPECT_EQ(artifact.text, "kubernetes");
    ASSERT_TRUE(artifact.vocabularyApplication);
    EXPECT_EQ(artifact.vocabularyApplication->state, VocabularyApplicationState::assistanceUsed);
    EXPECT_EQ(artifact.vocabularyApplication->matchedTerms, std::vector<std::string>{"Kubernetes"});
    EXPECT_GT(artifact.vocabularyApplication->timing.inferenceDuration, 0.0);

    // Without the dictionary the same model never ends: the window fails at the token limit.
    const auto plain = blockingWait(engine->prepareSession(
        ASRSessionConfiguration::fromDictionary(dictionary, VocabularyPolicy::disabled,
                                                DictionaryStrength(100), "English"),
        {}));
    try {
        blockingWait(plain->transcribeMeetingWindow(audioFile("plain", tone(16000 * 2)), {}));
        ADD_FAILURE() << "no error";
    } catch (const CohereTranscribeError& error) {
        EXPECT_EQ(error, CohereTranscribeError::tokenLimitReached());
    }
    EXPECT_EQ(blockingWait(engine->readiness()), EngineReadiness::ready());
}

} // namespace
} // namespace vell
