#include "VellCohereASR/tests/Engine/CohereEngineFixture.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"

namespace vell {
namespace {

using testing::CohereEngineTest;
using State = VocabularyApplicationState;

class CohereSessionTest : public CohereEngineTest {
protected:
    std::shared_ptr<CohereASRSession> makeSession(std::vector<std::string> saved = {}) {
        DictionarySnapshot dictionary;
        dictionary.revision = "r1";
        for (auto& text : saved) {
            DictionaryTerm term;
            term.id = UUID::random();
            term.canonical = std::move(text);
            dictionary.terms.push_back(std::move(term));
        }
        engine = makeEngine();
        return std::dynamic_pointer_cast<CohereASRSession>(blockingWait(engine->prepareSession(
            ASRSessionConfiguration::fromDictionary(std::move(dictionary),
                                                    VocabularyPolicy::automatic,
                                                    DictionaryStrength(50), "English"),
            {})));
    }
    std::shared_ptr<CohereASREngine> engine;
};

TEST_F(CohereSessionTest, AShortRecordingIsOneChunkAndOneSegment) {
    const auto session = makeSession();
    model->answer = [](std::size_t, const std::vector<float>&) {
        return CohereDecodeResult{"  Hello there. ", false, {}, 0};
    };
    const auto audio = audioFile("short", tone(16000 * 5));
    const auto artifact = blockingWait(session->transcribe(audio, {}));
    EXPECT_EQ(artifact.text, "Hello there.");
    ASSERT_EQ(artifact.segments.size(), 1u);
    EXPECT_EQ(artifact.segments[0].startTime, 0.0);
    EXPECT_EQ(artifact.segments[0].endTime, 5.0);
    EXPECT_EQ(artifact.adapterVersion, "VellCohereASR@3");
    EXPECT_EQ(artifact.modelID, "vell.cohere-transcribe-mlx-5bit");
    EXPECT_EQ(artifact.nativeVocabularyTermsApplied, std::vector<std::string>{});
    EXPECT_EQ(artifact.completionReason, std::nullopt);
    EXPECT_EQ(artifact.inputAudioID, audio.id);
    EXPECT_EQ(model->calls().size(), 1u);
}

TEST_F(CohereSessionTest, LongRecordingsAreChunkedAndJoinedWithoutRepeats) {
    const auto session = makeSession();
    model->answer = [](std::size_t index, const std::vector<float>&) {
        const char* texts[] = {"alpha beta gamma", "gamma delta", "   "};
        return CohereDecodeResult{texts[index], false, {}, 0};
    };
    const auto artifact =
        blockingWait(session->transcribe(audioFile("long", tone(16000 * 30)), {}));
    EXPECT_EQ(artifact.text, "alpha beta gamma delta");
    const auto calls = model->calls();
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_EQ(artifact.segments.size(), 2u);
    EXPECT_EQ(artifact.segments[1].text, "delta");
    // The second chunk repeats 0.2 s before its cut; its segment starts at its first new sample.
    EXPECT_EQ(artifact.segments[1].startTime, artifact.segments[0].endTime);
    for (const auto& call : calls) {
        EXPECT_LE(call.samples, 224000u);
    }
}

TEST_F(CohereSessionTest, NothingRecognisedIsAnEmptyTranscript) {
    const auto session = makeSession();
    model->answer = [](std::size_t, const std::vector<float>&) {
        return CohereDecodeResult{"", false, {}, 0};
    };
    for (const auto& audio : {audioFile("silent", std::vector<float>(16000 * 3, 0.0f)),
                              audioFile("spoken", tone(16000 * 3))}) {
        EXPECT_EQ(
            testing::vellErrorOf([&] { blockingWait(session->transcribe(audio, {})); }).errorCase(),
            VellError::Case::emptyTranscript);
        EXPECT_EQ(testing::vellErrorOf([&] {
                      blockingWait(session->transcribeMeetingWindow(audio, {}));
                  }).errorCase(),
                  VellError::Case::emptyTranscript);
    }
}

TEST_F(CohereSessionTest, MeetingWindowsMustFitOneModelRequest) {
    const auto session = makeSession();
    const std::pair<std::size_t, bool> rows[] = {
        {560000, true}, {560001, false}, {560016, false}, {16000 * 36, false}, {0, false}};
    for (const auto& [samples, accepted] : rows) {
        const auto audio = audioFile("window-" + std::to_string(samples), tone(samples));
        if (accepted) {
            const auto artifact = blockingWait(session->transcribeMeetingWindow(audio, {}));
            EXPECT_EQ(artifact.text, "hello");
            EXPECT_EQ(artifact.adapterVersion, "VellCohereASR@3+bounded-window");
            EXPECT_EQ(artifact.completionReason, TranscriptCompletionReason::endOfInput);
            EXPECT_TRUE(artifact.nativeVocabularyTermsApplied.empty());
            ASSERT_EQ(artifact.segments.size(), 1u);
            EXPECT_EQ(artifact.segments[0].endTime, audio.duration);
            continue;
        }
        const auto error = testing::vellErrorOf(
            [&] { blockingWait(session->transcribeMeetingWindow(audio, {})); });
        EXPECT_EQ(error.errorCase(), VellError::Case::modelUnavailable) << samples;
        EXPECT_NE(
            std::string(error.what()).find("The speech request exceeds the model's audio window."),
            std::string::npos)
            << samples;
    }
    EXPECT_EQ(model->calls().size(), 1u);
    EXPECT_EQ(session->meetingPolicy().contentDuration, 14);
    EXPECT_EQ(session->meetingPolicy().previewInterval, std::nullopt);
}

TEST_F(CohereSessionTest, VocabularyOutcomesFollowWhatTheDecodesReport) {
    struct Row {
        const char* name;
        std::function<CohereDecodeResult(std::size_t)> answer;
        State state;
        std::vector<std::string> matched;
        std::optional<std::string> message;
        std::vector<bool> dictionaryPassed;
    };
    const std::string stopped = CohereDictionaryFusion::failureMessage;
    const Row rows[] = {
        {"used",
         [](std::size_t) {
             return CohereDecodeResult{"ask Vell now", true, {}, 0.25};
         },
         State::assistanceUsed,
         {"Vell"},
         std::nullopt,
         {true, true}},
        {"never used",
         [](std::size_t) {
             return CohereDecodeResult{"ask Vell now", false, {}, 0};
         },
         State::notRequested,
         {},
         std::nullopt,
         {true, true}},
        {"stopped in the first chunk",
         [&](std::size_t i) {
             return i == 0 ? CohereDecodeResult{"one two", true, stopped, 0.5}
                           : CohereDecodeResult{"three", false, {}, 0};
         },
         State::failed,
         {},
         stopped,
         {true, false}},
    };
    for (const auto& row : rows) {
        model = std::make_shared<testing::ScriptedCohereModel>();
        const auto session = makeSession({"Vell", "Nope"});
        model->answer = [&](std::size_t i, const std::vector<float>&) { return row.answer(i); };
        const auto artifact =
            blockingWait(session->transcribe(audioFile(row.name, tone(16000 * 20)), {}));
        const auto& outcome = *artifact.vocabularyApplication;
        EXPECT_EQ(outcome.state, row.state) << row.name;
        EXPECT_EQ(outcome.matchedTerms, row.matched) << row.name;
        EXPECT_EQ(outcome.message, row.message) << row.name;
        EXPECT_TRUE(outcome.appliedTerms.empty());
        const auto calls = model->calls();
        ASSERT_EQ(calls.size(), row.dictionaryPassed.size()) << row.name;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].withDictionary, row.dictionaryPassed[i]) << row.name << " " << i;
        }
    }
}

TEST_F(CohereSessionTest, AFailedPreparationNeverPassesTheDictionary) {
    dictionaryFailure = std::make_exception_ptr(std::runtime_error("refused"));
    const auto session = makeSession({"Vell"});
    const auto artifact =
        blockingWait(session->transcribeMeetingWindow(audioFile("failed", tone(16000 * 4)), {}));
    EXPECT_FALSE(model->calls().front().withDictionary);
    EXPECT_EQ(artifact.vocabularyApplication->state, State::failed);
    EXPECT_EQ(artifact.vocabularyApplication->message,
              "Dictionary preparation failed; ordinary transcription remains available.");
}

} // namespace
} // namespace vell
