#include "VellQwenRuntime/Transcription/Qwen3ASRModel.hpp"

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellQwenRuntime/Decoding/Qwen3ASRTokens.hpp"
#include "VellQwenRuntime/Errors/QwenFailureClassification.hpp"
#include "VellQwenRuntime/Transcription/Qwen3ASRRecognitionError.hpp"
#include "VellQwenRuntime/testing/TinyModel.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

namespace vell {
namespace {

namespace t = vell::tensor;
using Ids = std::vector<std::int32_t>;

std::unique_ptr<Qwen3ASRModel> loadTiny(const testing::TensorMap& decoder) {
    static std::vector<std::unique_ptr<testing::TemporaryFolder>> folders; // kept until the end
    folders.push_back(std::make_unique<testing::TemporaryFolder>());
    testing::writeTinyModelFolder(folders.back()->path(), decoder);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto model = Qwen3ASRModel::load(testing::tinyModelEncoderConfig(),
                                     testing::tinyModelDecoderConfig(), folders.back()->path());
    (void)::testing::internal::GetCapturedStdout();
    (void)::testing::internal::GetCapturedStderr();
    return model;
}

// The crafted model answers "Hello" and then ends its turn; the random one answers anything.
class TinyRecogniser : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        crafted_ = loadTiny(testing::craftedDecoderCheckpoint()).release();
        random_ = loadTiny(testing::randomDecoderCheckpoint()).release();
    }
    static void TearDownTestSuite() {
        delete crafted_;
        delete random_;
    }

    static Qwen3DecodingOptions hostRoad() {
        Qwen3DecodingOptions options;
        options.repetitionPenalty = 0.5f; // not plain, yet it changes no logit
        return options;
    }

    static inline Qwen3ASRModel* crafted_ = nullptr;
    static inline Qwen3ASRModel* random_ = nullptr;
    const std::vector<float> second_ = testing::syntheticAudio(16000);
};

struct Outcome {
    std::string text;
    std::optional<bool> completion;
    int polls = 0;
};

Outcome run(Qwen3ASRModel& model, std::span<const float> audio, const Qwen3DecodingOptions& options,
            int cancelAtPoll = 0) {
    Outcome outcome;
    outcome.text = model.transcribe(
        audio, 16000, options, [&] { return ++outcome.polls == cancelAtPoll; },
        [&](bool complete) {
            EXPECT_FALSE(outcome.completion.has_value()) << "reported twice";
            outcome.completion = complete;
        });
    return outcome;
}

TEST_F(TinyRecogniser, StopsAtTheEndOfTurnOrTheTokenLimitOnBothRoads) {
    struct Case {
        std::int64_t maxTokens;
        std::string text;
        bool complete;
    };
    const std::vector<Case> cases = {
        {448, "Hello", true}, {2, "Hello", true}, {1, "Hello", false},
        {0, "", false},       {-3, "", false},
    };
    for (const bool plain : {true, false}) {
        for (const auto& c : cases) {
            Qwen3DecodingOptions options = plain ? Qwen3DecodingOptions{} : hostRoad();
            options.maxTokens = c.maxTokens;
            const Outcome outcome = run(*crafted_, second_, options);
            EXPECT_EQ(outcome.text, c.text) << "plain " << plain << " max " << c.maxTokens;
            EXPECT_EQ(outcome.completion, std::optional<bool>(c.complete))
                << "plain " << plain << " max " << c.maxTokens;
        }
    }
}

TEST_F(TinyRecogniser, CancellationAtEachPollPoint) {
    // Polls: 1 entry, 2 after features, 3 after the encoder, 4 before the prompt, 5 after the
    // prompt pass, then one per decoding step.
    struct Case {
        bool plain;
        int cancelAt;
        std::string text;
        std::optional<bool> completion;
    };
    const std::vector<Case> cases = {
        {true, 1, "", std::nullopt},
        {true, 2, "", std::nullopt},
        {true, 3, "", std::nullopt},
        {true, 4, "", std::nullopt},
        {true, 5, "", std::nullopt},
        {true, 6, "", false},
        {true, 7, "Hello", false},
        {true, 8, "Hello", true},
        // The host road picks its first token before it polls again.
        {false, 5, "", std::nullopt},
        {false, 6, "Hello", false},
        {false, 7, "Hello", true},
    };
    for (const auto& c : cases) {
        const Outcome outcome =
            run(*crafted_, second_, c.plain ? Qwen3DecodingOptions{} : hostRoad(), c.cancelAt);
        EXPECT_EQ(outcome.text, c.text) << "plain " << c.plain << " cancel at " << c.cancelAt;
        EXPECT_EQ(outcome.completion, c.completion)
            << "plain " << c.plain << " cancel at " << c.cancelAt;
        EXPECT_EQ(outcome.polls, std::min(c.cancelAt, 7))
            << "plain " << c.plain << " cancel at " << c.cancelAt;
    }
}

// Greedy decoding recomputed without a cache: the whole prompt and every token so far run
// through the decoder again for each step.
Ids fullPassGreedy(const Qwen3ASRModel& model, const t::array& audioEmbeds, std::int64_t steps) {
    const auto [prefix, suffix] =
        Qwen3ASRModel::buildPromptTokenIds(std::nullopt, std::nullopt, nullptr);
    const auto& decoder = *model.textDecoder;
    const std::int64_t frames = audioEmbeds.shape(1);
    Ids generated;
    for (std::int64_t step = 0; step < steps; ++step) {
        Ids tail = suffix;
        tail.insert(tail.end(), generated.begin(), generated.end());
        const auto embed = [&](const Ids& ids) {
            return (*decoder.embedTokens)(
                t::array::from_vector(ids, {1, static_cast<std::int64_t>(ids.size())}));
        };
        const t::array head = embed(prefix);
        const t::array input =
            t::concatenate({head, t::astype(audioEmbeds, head.dtype()), embed(tail)}, 1);
        const auto [hidden, cache] = decoder(std::nullopt, input);
        const std::int64_t length = prefix.size() + frames + tail.size();
        const t::array logits =
            decoder.embedTokens->asLinear(t::slice(hidden, 1, length - 1, length));
        generated.push_back(
            t::astype(t::argmax(t::flatten(logits)), t::int32).item<std::int32_t>());
        if (generated.back() == Qwen3ASRTokens::eosTokenId)
            break;
    }
    return generated;
}

Ids parseIds(const std::string& text) {
    Ids ids;
    std::istringstream in(text);
    for (std::int32_t id; in >> id;)
        ids.push_back(id);
    return ids;
}

TEST_F(TinyRecogniser, CachedGreedyAndHostDecodingMatchAFullRecomputation) {
    // Without a tokenizer the answer is the generated ids themselves.
    const auto tokenizer = random_->tokenizer;
    random_->tokenizer.reset();
    for (const std::size_t samples : {8000u, 16000u}) {
        const std::vector<float> audio =
            testing::syntheticAudio(samples, static_cast<std::uint32_t>(samples));
        Qwen3DecodingOptions options;
        options.maxTokens = 6;
        const Ids greedy = parseIds(run(*random_, audio, options).text);
        options.repetitionPenalty = 0.5f;
        const Ids host = parseIds(run(*random_, audio, options).text);
        ASSERT_FALSE(greedy.empty());
        EXPECT_EQ(host, greedy) << samples;

        const t::array features = random_->featureExtractor->extractFeatures(audio);
        const t::array embeds =
            t::expand_dims((*random_->audioEncoder)(t::expand_dims(features, 0)), 0);
        EXPECT_EQ(greedy, fullPassGreedy(*random_, embeds, 6)) << samples;
    }
    random_->tokenizer = tokenizer;
}

TEST_F(TinyRecogniser, PromptHoldsContextAndLanguageOnlyWithATokenizer) {
    using namespace Qwen3ASRTokens;
    const Ids opening = {151644, 8948, 198};
    const Ids closing = {151645, 198, 151644, 872, 198, 151669};
    const Ids after = {151670, 151645, 198, 151644, 77091, 198};
    struct Case {
        const char* name;
        std::optional<std::string> language, context;
        bool withTokenizer;
        Ids contextIds, languageIds;
    };
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, std::nullopt, true, {}, {}},
        {"empty context adds nothing", std::nullopt, "", true, {}, {}},
        {"context", std::nullopt, "Hello world", true, {100, 101}, {}},
        {"language", "en", std::nullopt, true, {}, {200, 201}},
        {"empty language keeps the word", "", std::nullopt, true, {}, {200}},
        {"unknown words are dropped", "xx", "Hello zzz", true, {100}, {200}},
        {"no tokenizer", "en", "Hello world", false, {}, {}},
    };
    for (const auto& c : cases) {
        const auto [prefix, suffix] = Qwen3ASRModel::buildPromptTokenIds(
            c.language, c.context, c.withTokenizer ? crafted_->tokenizer.get() : nullptr);
        Ids expectedPrefix = opening;
        expectedPrefix.insert(expectedPrefix.end(), c.contextIds.begin(), c.contextIds.end());
        expectedPrefix.insert(expectedPrefix.end(), closing.begin(), closing.end());
        Ids expectedSuffix = after;
        expectedSuffix.insert(expectedSuffix.end(), c.languageIds.begin(), c.languageIds.end());
        expectedSuffix.push_back(static_cast<std::int32_t>(asrTextTokenId));
        EXPECT_EQ(prefix, expectedPrefix) << c.name;
        EXPECT_EQ(suffix, expectedSuffix) << c.name;
    }
}

TEST_F(TinyRecogniser, AnswerIsTheTextAfterTheTranscriptMarker) {
    struct Case {
        Ids tokens;
        bool withTokenizer;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{100, 101, 151645}, true, "Hello world"},   // no marker: the decoded text whole
        {{101, 151704, 100, 151645}, true, "Hello"}, // cut after the marker
        {{100, 151704, 101, 151704, 100}, true, "world<asr_text>Hello"}, // the first marker only
        {{151704, 100, 198}, true, "Hello\n"}, // a trailing line feed stays
        {{}, true, ""},
        {{5, 151645, 17}, false, "5 151645 17"},
        {{}, false, ""},
    };
    for (const auto& c : cases) {
        const auto texts = Qwen3ASRModel::decodeTokenBatch(
            {c.tokens}, c.withTokenizer ? crafted_->tokenizer.get() : nullptr);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts.front(), c.text);
    }
}

TEST_F(TinyRecogniser, ConvenienceEntryDecodesGreedilyWithTheGivenPrompt) {
    EXPECT_EQ(crafted_->transcribe(second_, 16000), "Hello");
    EXPECT_EQ(crafted_->transcribe(second_, 16000, "en", 448, "Hello world"), "Hello");
    EXPECT_EQ(crafted_->transcribe(second_, 16000, std::nullopt, 0), "");
}

TEST(Qwen3ASRModel, LongRecordingsGetTheirNgramBanUnlessTheCallerChoseOne) {
    // The repeating model says "Hello" (100) forever; a 3-gram ban breaks the fourth repeat
    // (every other token scores alike, so the lowest id, 0, comes instead).
    const auto model = loadTiny(testing::repeatingDecoderCheckpoint());
    model->tokenizer.reset();
    const std::string repeated = "100 100 100 100 100";
    const std::string banned = "100 100 100 0 100";
    struct Case {
        const char* name;
        std::size_t samples;
        std::function<void(Qwen3DecodingOptions&)> adjust;
        std::string text;
    };
    const auto keep = [](Qwen3DecodingOptions&) {};
    const std::vector<Case> cases = {
        {"exactly 15 s is not long", 240000, keep, repeated},
        {"one sample more is", 240001, keep, banned},
        {"a ban the caller chose stays", 240001,
         [](Qwen3DecodingOptions& o) { o.noRepeatNgramSize = 1; }, "100 0 1 2 3"},
        {"a size of 0 switches the rule off", 240001,
         [](Qwen3DecodingOptions& o) { o.longInputNoRepeatNgramSize = 0; }, repeated},
        {"the engine's infinite threshold never applies", 240001,
         [](Qwen3DecodingOptions& o) {
             o.longInputThresholdSeconds = std::numeric_limits<double>::infinity();
         },
         repeated},
        {"a short recording with a ban", 16000,
         [](Qwen3DecodingOptions& o) { o.noRepeatNgramSize = 3; }, banned},
    };
    for (const auto& c : cases) {
        const std::vector<float> audio = testing::syntheticAudio(c.samples);
        Qwen3DecodingOptions options;
        options.maxTokens = 5;
        c.adjust(options);
        EXPECT_EQ(model->transcribe(audio, 16000, options), c.text) << c.name;
    }
    // The convenience entry applies the defaults.
    EXPECT_EQ(model->transcribe(testing::syntheticAudio(240000), 16000, std::nullopt, 5), repeated);
    EXPECT_EQ(model->transcribe(testing::syntheticAudio(240001), 16000, std::nullopt, 5), banned);
}

TEST(Qwen3ASRModel, NextTokenChoiceOnTheDeviceAndOnTheHost) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> logits;
        Ids history;
        std::function<void(Qwen3DecodingOptions&)> adjust;
        std::int32_t expected;
    };
    const auto plain = [](Qwen3DecodingOptions&) {};
    const std::vector<Case> cases = {
        {"plain: the first largest", {0.5f, 3.0f, 3.0f, -1.0f}, {1}, plain, 1},
        {"penalty 2 halves the produced token",
         {0.5f, 3.0f, 2.0f, -1.0f},
         {1},
         [](Qwen3DecodingOptions& o) { o.repetitionPenalty = 2.0f; },
         2},
        {"penalty 0.5 changes nothing",
         {0.5f, 3.0f, 2.0f, -1.0f},
         {1},
         [](Qwen3DecodingOptions& o) { o.repetitionPenalty = 0.5f; },
         1},
        {"size 1 bans the history",
         {0.5f, 3.0f, 2.0f, -1.0f},
         {1, 2},
         [](Qwen3DecodingOptions& o) { o.noRepeatNgramSize = 1; },
         0},
        {"nothing allowed on the host: id 0",
         {-inf, -inf, 5.0f, -inf},
         {2},
         [](Qwen3DecodingOptions& o) { o.noRepeatNgramSize = 1; },
         0},
    };
    for (const auto& c : cases) {
        Qwen3DecodingOptions options;
        c.adjust(options);
        const t::array logits(c.logits, {1, 1, static_cast<std::int64_t>(c.logits.size())});
        EXPECT_EQ(Qwen3ASRModel::pickNextToken(logits, c.history, options), c.expected) << c.name;
    }
}

TEST(Qwen3ASRModel, WithoutADecoderTheEncoderStillRunsAndTheShapeIsReported) {
    Qwen3ASRModel model(testing::tinyModelEncoderConfig(), testing::tinyModelDecoderConfig());
    EXPECT_TRUE(model.isLoaded());
    struct Case {
        std::size_t samples;
        std::string text;
    };
    const std::vector<Case> cases = {
        {16000, "[Audio encoded: [1, 13, 64]] - Text decoder not loaded"},
        {160, "[Audio encoded: [1, 1, 64]] - Text decoder not loaded"},
    };
    for (const auto& c : cases) {
        std::optional<bool> completion;
        const auto audio = testing::syntheticAudio(c.samples);
        EXPECT_EQ(model.transcribe(audio, 16000, Qwen3DecodingOptions{}, {},
                                   [&](bool v) { completion = v; }),
                  c.text);
        EXPECT_FALSE(completion.has_value());
        EXPECT_EQ(model.transcribe(audio, 16000), c.text);
    }
}

TEST(Qwen3ASRModel, AudioWithoutAFeatureFrameIsAnEmptyTranscript) {
    // Without a decoder any audio that reached the encoder would answer with its shape.
    Qwen3ASRModel model(testing::tinyModelEncoderConfig(), testing::tinyModelDecoderConfig());
    for (const std::size_t samples : {0u, 1u, 159u}) {
        const auto audio = testing::syntheticAudio(samples);
        std::optional<bool> completion;
        EXPECT_EQ(model.transcribe(audio, 16000, Qwen3DecodingOptions{}, {},
                                   [&](bool v) { completion = v; }),
                  "");
        EXPECT_EQ(completion, std::optional<bool>(true)) << samples;
        EXPECT_EQ(model.transcribe(audio, 16000), "") << samples;
    }
}

TEST(Qwen3ASRModel, OtherSampleRatesAreRefusedAsRecognitionErrors) {
    Qwen3ASRModel model(testing::tinyModelEncoderConfig(), testing::tinyModelDecoderConfig());
    const auto audio = testing::syntheticAudio(16000);
    for (const std::int64_t rate : {0, 8000, 44100, 48000}) {
        try {
            model.transcribe(audio, rate, Qwen3DecodingOptions{});
            ADD_FAILURE() << rate;
        } catch (const Qwen3ASRRecognitionError& error) {
            EXPECT_EQ(error.errorCase(), Qwen3ASRRecognitionError::Case::unsupportedSampleRate);
            EXPECT_EQ(std::string(error.what()), "The Qwen recogniser needs 16000 Hz audio, not " +
                                                     std::to_string(rate) + " Hz.");
            EXPECT_EQ(QwenFailureClassification::cause(error)->reason(),
                      DiagnosticCause::Reason::recognitionFailed);
        }
        EXPECT_THROW(model.transcribe(audio, rate), Qwen3ASRRecognitionError);
    }
}

} // namespace
} // namespace vell
