#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/VoiceActivityResult.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using K = DecodingError::Kind;

TEST(VoiceActivityResultTests, VoiceActivityForms) {
    const VoiceActivityResult result{true, 0.625, 0.5f};
    EXPECT_EQ(encodeJSON(result),
              R"({"containsSpeech":true,"peakLevel":0.5,"voicedFraction":0.625})");
    EXPECT_EQ(testing::roundTrip(result), result);
    EXPECT_TRUE(testing::failsToDecode<VoiceActivityResult>(
        testing::without(testing::tree(result), "containsSpeech"), K::keyNotFound));
    EXPECT_EQ(decodeJSON<VoiceActivityBoundary>(R"("speechEnded")"),
              VoiceActivityBoundary::speechEnded);
    EXPECT_TRUE(
        testing::failsToDecode<VoiceActivityBoundary>(R"("SpeechEnded")", K::dataCorrupted));
}

} // namespace
} // namespace vell
