#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Meeting/MeetingRecognitionRevision.hpp"
#include "VellCore/Meeting/MeetingTranscriptionConfiguration.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

const ArtifactID utterance{*UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")};

MeetingRecognitionRevision revision(std::optional<bool> contentOnly = std::nullopt) {
    return {.utteranceID = utterance,
            .number = 2,
            .state = MeetingTextState::committed,
            .content = {1.5, 9},
            .isUtteranceEnd = true,
            .textIsContentOnly = contentOnly};
}

TEST(MeetingRecognitionRevision, JSONForm) {
    const auto plain = revision();
    const std::string text = encodeJSON(plain);
    EXPECT_EQ(text, R"({"content":{"end":9,"start":1.5},"isUtteranceEnd":true,"number":2,)"
                    R"("state":"committed","utteranceID":{"rawValue":)"
                    R"("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}})");
    EXPECT_EQ(decodeJSON<MeetingRecognitionRevision>(text), plain);
    EXPECT_NE(plain, revision(false));
    EXPECT_EQ(decodeJSON<MeetingRecognitionRevision>(encodeJSON(revision(false))), revision(false));

    const MeetingRecognitionRange backwards{5, 2};
    EXPECT_EQ(decodeJSON<MeetingRecognitionRange>(encodeJSON(backwards)), backwards);

    const char* failures[] = {
        R"({"content":{"end":9,"start":1.5},"isUtteranceEnd":true,"number":2,)"
        R"("state":"final","utteranceID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}})",
        R"({"content":{"end":9,"start":1.5},"number":2,)"
        R"("state":"draft","utteranceID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}})",
        R"({"content":{"start":1.5},"isUtteranceEnd":true,"number":2,)"
        R"("state":"draft","utteranceID":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}})",
    };
    for (const char* failure : failures) {
        EXPECT_THROW(decodeJSON<MeetingRecognitionRevision>(failure), DecodingError) << failure;
    }
}

TEST(MeetingRecognitionRevision, EqualityAndHashCoverEveryField) {
    const std::hash<MeetingRecognitionRevision> hash;
    auto other = revision();
    EXPECT_EQ(hash(other), hash(revision()));
    other.number = 3;
    EXPECT_NE(other, revision());
    other = revision();
    other.isUtteranceEnd = false;
    EXPECT_NE(other, revision());
    other = revision();
    other.content.start = -0.0;
    auto zero = revision();
    zero.content.start = 0.0;
    EXPECT_EQ(other, zero);
    EXPECT_EQ(hash(other), hash(zero));
}

MeetingTranscriptionConfiguration configuration() {
    return {.asrModelID = "vell.parakeet",
            .language = "en",
            .dictionary = DictionarySnapshot::empty(),
            .vocabularyPolicy = VocabularyPolicy::automatic,
            .dictionaryStrength = DictionaryStrength(70),
            .recognitionPolicy = std::nullopt,
            .liveRecognitionProfile = std::nullopt};
}

TEST(MeetingTranscriptionConfiguration, JSONForm) {
    const auto plain = configuration();
    const std::string text = encodeJSON(plain);
    EXPECT_EQ(text, R"({"asrModelID":"vell.parakeet","dictionary":{"revision":"empty","terms":[]},)"
                    R"("dictionaryStrength":{"value":70},"language":"en",)"
                    R"("vocabularyPolicy":"automatic"})");
    EXPECT_EQ(decodeJSON<MeetingTranscriptionConfiguration>(text), plain);

    auto full = plain;
    full.recognitionPolicy = MeetingRecognitionPolicy::completedBatch();
    full.liveRecognitionProfile = LiveRecognitionProfile{.enabledForDictation = true,
                                                         .enabledForMeetings = true,
                                                         .maximumRequestDuration = 14,
                                                         .runtimeRequestLimit = 14,
                                                         .chunking = {4, 0.75, 1.5, 3, 0.1}};
    EXPECT_NE(full, plain);
    EXPECT_EQ(decodeJSON<MeetingTranscriptionConfiguration>(encodeJSON(full)), full);

    const auto read = decodeJSON<MeetingTranscriptionConfiguration>(
        R"({"asrModelID":"m","language":null,"dictionary":{"revision":"r","terms":[]},)"
        R"("vocabularyPolicy":"disabled","dictionaryStrength":{"value":-5}})");
    EXPECT_EQ(read.language, std::nullopt);
    EXPECT_EQ(read.dictionaryStrength.value(), 0);

    EXPECT_THROW(decodeJSON<MeetingTranscriptionConfiguration>(
                     R"({"asrModelID":"m","vocabularyPolicy":"disabled",)"
                     R"("dictionaryStrength":{"value":5}})"),
                 DecodingError);
    EXPECT_THROW(decodeJSON<MeetingTranscriptionConfiguration>(
                     R"({"asrModelID":"m","dictionary":{"revision":"r","terms":[]},)"
                     R"("vocabularyPolicy":"sometimes","dictionaryStrength":{"value":5}})"),
                 DecodingError);
}

} // namespace
} // namespace vell
