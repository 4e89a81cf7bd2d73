#include "VellCore/JSON/JSON.hpp"
#include "VellCore/MeetingCapture/MeetingTranscriptionJob.hpp"
#include "VellCore/tests/MeetingCapture/MeetingCaptureFixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace vell {
namespace {

using testing::audioFixture;
using testing::fixedUUID;

MeetingRecognitionRevision revision(std::int64_t number) {
    MeetingRecognitionRevision result;
    result.utteranceID = ArtifactID{fixedUUID(50)};
    result.number = number;
    result.content = {1.0, 4.5};
    return result;
}

TEST(MeetingTranscriptionJob, PlainJobHasOnlyTrackAndAudio) {
    const MeetingTranscriptionJob job{MeetingAudioTrackKind::microphone,
                                      audioFixture(1, "microphone"), std::nullopt, std::nullopt};
    const auto value = nlohmann::json::parse(encodeJSON(job));
    EXPECT_EQ(value.size(), 2u);
    EXPECT_EQ(value.at("track"), "microphone");
    EXPECT_TRUE(value.at("audio").is_object());
    EXPECT_EQ(decodeJSON<MeetingTranscriptionJob>(encodeJSON(job)), job);
}

TEST(MeetingTranscriptionJob, SpeechCheckFalseIsNotAbsent) {
    MeetingTranscriptionJob job{MeetingAudioTrackKind::system, audioFixture(1, "system"),
                                revision(2), false};
    const auto text = encodeJSON(job);
    EXPECT_NE(text.find(R"("requiresSpeechCheck":false)"), std::string::npos);
    const auto withFalse = decodeJSON<MeetingTranscriptionJob>(text);
    EXPECT_EQ(withFalse, job);
    EXPECT_EQ(withFalse.requiresSpeechCheck, std::optional<bool>(false));

    auto value = nlohmann::json::parse(text);
    value["requiresSpeechCheck"] = nullptr;
    const auto withNull = decodeJSON<MeetingTranscriptionJob>(value.dump());
    EXPECT_EQ(withNull.requiresSpeechCheck, std::nullopt);
    EXPECT_NE(withNull, withFalse);
    EXPECT_NE(std::hash<MeetingTranscriptionJob>{}(withNull),
              std::hash<MeetingTranscriptionJob>{}(withFalse));
}

TEST(MeetingTranscriptionJob, IdentityIsTheAudioIdentity) {
    const auto audio = audioFixture(7, "system");
    const MeetingTranscriptionJob first{MeetingAudioTrackKind::system, audio, revision(1),
                                        std::nullopt};
    const MeetingTranscriptionJob second{MeetingAudioTrackKind::system, audio, revision(2),
                                         std::nullopt};
    EXPECT_EQ(first.id(), audio.id);
    EXPECT_EQ(first.id(), second.id());
    EXPECT_NE(first, second);
}

TEST(MeetingTranscriptionJob, MalformedJobsFail) {
    const MeetingTranscriptionJob job{MeetingAudioTrackKind::system, audioFixture(1, "system"),
                                      revision(1), true};
    const auto good = nlohmann::json::parse(encodeJSON(job));
    struct Case {
        const char* name;
        void (*change)(nlohmann::json&);
    };
    const Case cases[] = {
        {"no audio", [](nlohmann::json& j) { j.erase("audio"); }},
        {"null track", [](nlohmann::json& j) { j["track"] = nullptr; }},
        {"unknown track", [](nlohmann::json& j) { j["track"] = "speaker"; }},
        {"track in capitals", [](nlohmann::json& j) { j["track"] = "System"; }},
        {"audio without channels", [](nlohmann::json& j) { j["audio"].erase("channelCount"); }},
        {"revision without number", [](nlohmann::json& j) { j["recognition"].erase("number"); }},
        {"flag as text", [](nlohmann::json& j) { j["requiresSpeechCheck"] = "true"; }},
    };
    for (const auto& c : cases) {
        auto value = good;
        c.change(value);
        EXPECT_THROW(decodeJSON<MeetingTranscriptionJob>(value.dump()), DecodingError) << c.name;
    }
}

} // namespace
} // namespace vell
