#include "VellCore/VoiceActivity/StreamingVoiceActivityResult.hpp"
#include "VellCore/VoiceActivity/VoiceActivityResult.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/tests/Records/RecordsTestSupport.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(VoiceActivityResult, JSONFormRoundTripAndRequiredKeys) {
    const VoiceActivityResult result{true, 0.25, 0.5f};
    EXPECT_EQ(encodeJSON(result), R"({"containsSpeech":true,"peakLevel":0.5,"voicedFraction":0.25})");
    EXPECT_EQ(testing::roundTrip(result), result);
    const auto tree = testing::tree(result);
    for (const char* key : {"containsSpeech", "voicedFraction", "peakLevel"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(testing::failsToDecode<VoiceActivityResult>(testing::without(tree, key),
                                                                DecodingError::Kind::keyNotFound));
    }
    EXPECT_TRUE(testing::failsToDecode<VoiceActivityResult>(
        testing::with(tree, "containsSpeech", "yes"), DecodingError::Kind::typeMismatch));
}

TEST(VoiceActivityBoundary, RawValuesAreExact) {
    EXPECT_EQ(fromRawValue<VoiceActivityBoundary>("speechStarted"),
              VoiceActivityBoundary::speechStarted);
    EXPECT_EQ(fromRawValue<VoiceActivityBoundary>("speechEnded"),
              VoiceActivityBoundary::speechEnded);
    EXPECT_EQ(fromRawValue<VoiceActivityBoundary>("SpeechEnded"), std::nullopt);
    EXPECT_EQ(encodeJSON(VoiceActivityBoundary::speechEnded), R"("speechEnded")");
    EXPECT_TRUE(testing::failsToDecode<VoiceActivityBoundary>(R"("ended")",
                                                              DecodingError::Kind::dataCorrupted));
}

} // namespace
} // namespace vell
