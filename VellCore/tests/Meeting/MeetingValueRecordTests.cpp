#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Meeting/MeetingAlignmentStatus.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/Meeting/MeetingRecognitionPolicy.hpp"
#include "VellCore/Meeting/MeetingSpeakerStatus.hpp"
#include "VellCore/Meeting/MeetingTextState.hpp"
#include "VellCore/Meeting/MeetingTimingStatus.hpp"
#include "VellCore/Meeting/MeetingTranscriptionStatus.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/Meeting/TranscriptTimingPrecision.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

template <class E> void expectRawValues(std::initializer_list<std::pair<E, const char*>> cases) {
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rawValue(value), text);
        EXPECT_EQ(encodeJSON(value), std::string("\"") + text + "\"");
        EXPECT_EQ(decodeJSON<E>(encodeJSON(value)), value);
    }
}

TEST(MeetingEnumerations, RawValuesAreTheCaseNamesAndUnknownTextsFail) {
    expectRawValues<MeetingAudioTrackKind>({{MeetingAudioTrackKind::system, "system"},
                                            {MeetingAudioTrackKind::microphone, "microphone"}});
    expectRawValues<TranscriptTimingPrecision>({{TranscriptTimingPrecision::none, "none"},
                                                {TranscriptTimingPrecision::segment, "segment"},
                                                {TranscriptTimingPrecision::token, "token"}});
    expectRawValues<MeetingSpeakerStatus>({{MeetingSpeakerStatus::off, "off"},
                                           {MeetingSpeakerStatus::listening, "listening"},
                                           {MeetingSpeakerStatus::pending, "pending"},
                                           {MeetingSpeakerStatus::identifying, "identifying"},
                                           {MeetingSpeakerStatus::complete, "complete"},
                                           {MeetingSpeakerStatus::interrupted, "interrupted"},
                                           {MeetingSpeakerStatus::failed, "failed"}});
    expectRawValues<MeetingTranscriptionStatus>(
        {{MeetingTranscriptionStatus::live, "live"},
         {MeetingTranscriptionStatus::finishing, "finishing"},
         {MeetingTranscriptionStatus::complete, "complete"},
         {MeetingTranscriptionStatus::incomplete, "incomplete"}});
    expectRawValues<MeetingTimingStatus>({{MeetingTimingStatus::complete, "complete"},
                                          {MeetingTimingStatus::approximate, "approximate"},
                                          {MeetingTimingStatus::refining, "refining"},
                                          {MeetingTimingStatus::incomplete, "incomplete"}});
    expectRawValues<MeetingTextState>(
        {{MeetingTextState::draft, "draft"}, {MeetingTextState::committed, "committed"}});
    expectRawValues<MeetingAlignmentStatus>({{MeetingAlignmentStatus::pending, "pending"},
                                             {MeetingAlignmentStatus::complete, "complete"},
                                             {MeetingAlignmentStatus::unsupported, "unsupported"},
                                             {MeetingAlignmentStatus::unavailable, "unavailable"},
                                             {MeetingAlignmentStatus::failed, "failed"},
                                             {MeetingAlignmentStatus::interrupted, "interrupted"}});

    EXPECT_EQ(fromRawValue<MeetingAudioTrackKind>("System"), std::nullopt);
    EXPECT_EQ(fromRawValue<MeetingTranscriptionStatus>("finishing"),
              MeetingTranscriptionStatus::finishing);
    EXPECT_THROW(decodeJSON<MeetingTranscriptionStatus>(R"("done")"), DecodingError);
    EXPECT_THROW(decodeJSON<MeetingTextState>(R"("Draft")"), DecodingError);
    EXPECT_THROW(decodeJSON<MeetingAudioTrackKind>("1"), DecodingError);
}

TEST(SpeakerTurn, JSONRoundTripsAndReadsStrictly) {
    const SpeakerTurn turns[] = {{"S1", 1.5, 3.25}, {"", 2, 2}, {"S2", 5, 1}};
    for (const auto& turn : turns) {
        EXPECT_EQ(decodeJSON<SpeakerTurn>(encodeJSON(turn)), turn);
    }
    EXPECT_EQ(encodeJSON(SpeakerTurn{"A", 1, 2}), R"({"endTime":2,"speakerID":"A","startTime":1})");
    EXPECT_EQ(decodeJSON<SpeakerTurn>(R"({"speakerID":"A","startTime":3,"endTime":4,"x":1})"),
              (SpeakerTurn{"A", 3.0, 4.0}));
    EXPECT_THROW(decodeJSON<SpeakerTurn>(R"({"speakerID":"A","startTime":3})"), DecodingError);
    EXPECT_THROW(decodeJSON<SpeakerTurn>(R"({"speakerID":1,"startTime":3,"endTime":4})"),
                 DecodingError);
    EXPECT_THROW(encodeJSON(SpeakerTurn{"A", INFINITY, 1}), EncodingError);
}

TEST(SpeakerTurn, EqualityAndHash) {
    const std::hash<SpeakerTurn> hash;
    EXPECT_EQ((SpeakerTurn{"A", 0.0, 1}), (SpeakerTurn{"A", -0.0, 1}));
    EXPECT_EQ(hash({"A", 0.0, 1}), hash({"A", -0.0, 1}));
    EXPECT_EQ((SpeakerTurn{"caf\u00e9", 0, 1}), (SpeakerTurn{"cafe\u0301", 0, 1}));
    EXPECT_EQ(hash({"caf\u00e9", 0, 1}), hash({"cafe\u0301", 0, 1}));
    EXPECT_NE((SpeakerTurn{"A", 0, 1}), (SpeakerTurn{"B", 0, 1}));
    EXPECT_NE((SpeakerTurn{"A", std::nan(""), 1}), (SpeakerTurn{"A", std::nan(""), 1}));
    EXPECT_NE((std::vector<SpeakerTurn>{{"A", 0, 1}, {"B", 1, 2}}),
              (std::vector<SpeakerTurn>{{"B", 1, 2}, {"A", 0, 1}}));
}

TEST(MeetingRecognitionPolicy, ValidityRule) {
    const auto policy = [](double content, double left, double right, double padding,
                           std::optional<double> preview = std::nullopt) {
        return MeetingRecognitionPolicy{.contentDuration = content,
                                        .leftContext = left,
                                        .rightContext = right,
                                        .previewInterval = preview,
                                        .endpointPadding = padding,
                                        .timing = TranscriptTimingPrecision::token};
    };
    const double nan = std::nan("");
    const struct {
        const char* name;
        MeetingRecognitionPolicy policy;
        bool valid;
    } cases[] = {
        {"completed batch", MeetingRecognitionPolicy::completedBatch(), true},
        {"content below one second", policy(0.999, 0, 0, 0), false},
        {"content of one second", policy(1, 0, 0, 0), true},
        {"window of exactly 60 s", policy(40, 10, 10, 0), true},
        {"left context past 60 s", policy(40, 10.001, 10, 0), false},
        {"right context past 60 s", policy(40, 10, 10.001, 0), false},
        {"padding equal to content", policy(5, 0, 0, 5), true},
        {"padding above content", policy(5, 0, 0, 5.1), false},
        {"preview of one second", policy(5, 0, 0, 0, 1), true},
        {"preview equal to content", policy(5, 0, 0, 0, 5), true},
        {"preview below one second", policy(5, 0, 0, 0, 0.5), false},
        {"preview above content", policy(5, 0, 0, 0, 6), false},
        {"infinite preview", policy(5, 0, 0, 0, INFINITY), false},
        {"negative left context", policy(5, -1, 0, 0), false},
        {"infinite right context", policy(5, 0, INFINITY, 0), false},
        {"NaN content", policy(nan, 0, 0, 0), false},
        {"NaN padding", policy(5, 0, 0, nan), false},
        {"negative zero left context", policy(5, -0.0, 0, 0), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.policy.isValid(), c.valid) << c.name;
    }
    EXPECT_DOUBLE_EQ(MeetingRecognitionPolicy::completedBatch().maximumRequestDuration(), 14);
}

TEST(MeetingRecognitionPolicy, JSONForm) {
    const auto& batch = MeetingRecognitionPolicy::completedBatch();
    EXPECT_EQ(encodeJSON(batch), R"({"contentDuration":14,"endpointPadding":0.2,)"
                                 R"("leftContext":0,"rightContext":0,"timing":"segment"})");
    EXPECT_EQ(decodeJSON<MeetingRecognitionPolicy>(encodeJSON(batch)), batch);

    auto previewing = batch;
    previewing.previewInterval = 2;
    EXPECT_NE(previewing, batch);
    EXPECT_EQ(decodeJSON<MeetingRecognitionPolicy>(encodeJSON(previewing)), previewing);

    const auto invalid = decodeJSON<MeetingRecognitionPolicy>(
        R"({"contentDuration":0.5,"leftContext":0,"rightContext":0,"endpointPadding":0,)"
        R"("timing":"token","previewInterval":null})");
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.previewInterval, std::nullopt);
    EXPECT_THROW(decodeJSON<MeetingRecognitionPolicy>(
                     R"({"contentDuration":14,"leftContext":0,"rightContext":0,)"
                     R"("endpointPadding":0})"),
                 DecodingError);
}

} // namespace
} // namespace vell
