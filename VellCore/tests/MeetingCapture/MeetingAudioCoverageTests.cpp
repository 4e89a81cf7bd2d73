#include "VellCore/JSON/JSON.hpp"
#include "VellCore/MeetingCapture/MeetingAudioCoverage.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vell {
namespace {

TEST(MeetingAudioCoverage, JSONLines) {
    // Stored lines read back unchanged, the end before the start included.
    for (const char* line : {R"({"track":"system","startedAt":10.5,"endedAt":12.25})",
                             R"({"track":"microphone","startedAt":20,"endedAt":19.5})"}) {
        const auto coverage = decodeJSON<MeetingAudioCoverage>(line);
        EXPECT_EQ(decodeJSON<MeetingAudioCoverage>(encodeJSON(coverage)), coverage) << line;
    }
    const auto backwards =
        decodeJSON<MeetingAudioCoverage>(R"({"track":"microphone","startedAt":20,"endedAt":19.5})");
    EXPECT_EQ(backwards,
              (MeetingAudioCoverage{MeetingAudioTrackKind::microphone, Date(20), Date(19.5)}));
    EXPECT_EQ(std::hash<MeetingAudioCoverage>{}(backwards),
              std::hash<MeetingAudioCoverage>{}(
                  MeetingAudioCoverage{MeetingAudioTrackKind::microphone, Date(20), Date(19.5)}));
    EXPECT_NE(backwards,
              (MeetingAudioCoverage{MeetingAudioTrackKind::system, Date(20), Date(19.5)}));
    for (const char* bad :
         {R"({"track":"system","startedAt":1})",
          R"({"track":"system","startedAt":1,"endedAt":null})",
          R"({"track":"speaker","startedAt":1,"endedAt":2})", R"({"startedAt":1,"endedAt":2})",
          R"({"track":"system","startedAt":"1","endedAt":2})"}) {
        EXPECT_THROW(decodeJSON<MeetingAudioCoverage>(bad), DecodingError) << bad;
    }
}

} // namespace
} // namespace vell
