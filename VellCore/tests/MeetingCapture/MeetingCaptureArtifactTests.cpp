#include "VellCore/JSON/JSON.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/MeetingCapture/MeetingStageFailure.hpp"
#include "VellCore/tests/MeetingCapture/MeetingCaptureFixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vell {
namespace {

using testing::audioFixture;
using testing::fixedUUID;
using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
using Audio = std::optional<CapturedAudioArtifact>;

MeetingCaptureArtifact capture(Audio system, Audio microphone, Audio raw,
                               std::optional<std::vector<MeetingCaptureIssue>> issues = {},
                               std::optional<std::vector<MeetingRecordingPause>> pauses = {}) {
    return MeetingCaptureArtifact(ArtifactID{fixedUUID(1)}, SessionID{fixedUUID(200)},
                                  Date(757382400), Date(757382490), std::move(system),
                                  std::move(microphone), std::move(raw), std::nullopt, std::nullopt,
                                  std::move(issues), std::nullopt, std::move(pauses));
}

MeetingCaptureArtifact fullCapture() {
    MeetingCaptureContext context;
    context.noteID = ArtifactID{fixedUUID(9)};
    context.modelID = "parakeet-tdt-0.6b-v3";
    context.assetRevision = "a1";
    context.language = "English";
    return MeetingCaptureArtifact(
        ArtifactID{fixedUUID(1)}, SessionID{fixedUUID(200)}, Date(757382400), Date(757382490),
        audioFixture(2, "system"), audioFixture(3, "microphone"), audioFixture(4, "raw"),
        MeetingMicrophoneProcessing::unprocessedFallback, "Voice processing could not start.",
        std::vector{MeetingCaptureIssue::droppedAudio, MeetingCaptureIssue::interrupted}, context,
        std::vector{MeetingRecordingPause{Date(757382410), Date(757382420), Date(757382410)},
                    MeetingRecordingPause{Date(757382430), std::nullopt, Date(757382440)}});
}

TEST(MeetingCaptureArtifact, JSONRoundTripKeepsEveryPersistedField) {
    const auto original = fullCapture();
    const auto text = encodeJSON(original);
    const auto value = nlohmann::json::parse(text);
    std::vector<std::string> keys;
    for (const auto& item : value.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "context", "endedAt", "id", "issues", "microphoneAudio",
                        "microphoneProcessing", "microphoneProcessingIssue", "pauses",
                        "rawMicrophoneAudio", "sessionID", "startedAt", "systemAudio"}));
    EXPECT_EQ(value.at("issues"), nlohmann::json({"droppedAudio", "interrupted"}));
    EXPECT_EQ(value.at("microphoneProcessing"), "unprocessedFallback");
    const auto decoded = decodeJSON<MeetingCaptureArtifact>(text);
    EXPECT_EQ(decoded, original);
    EXPECT_EQ(std::hash<MeetingCaptureArtifact>{}(decoded),
              std::hash<MeetingCaptureArtifact>{}(original));

    // The required four alone: every optional field absent, nothing else written.
    const auto minimal = capture(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(encodeJSON(minimal)).size(), 4u);
    EXPECT_EQ(decodeJSON<MeetingCaptureArtifact>(encodeJSON(minimal)), minimal);
}

TEST(MeetingCaptureArtifact, EmptyPausesAreAbsentWhenBuiltButKeptWhenStored) {
    const auto built = capture(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::vector<MeetingRecordingPause>{});
    EXPECT_EQ(built.pauses, std::nullopt);
    EXPECT_EQ(encodeJSON(built).find("pauses"), std::string::npos);

    auto stored = nlohmann::json::parse(encodeJSON(built));
    stored["pauses"] = nlohmann::json::array();
    const auto decoded = decodeJSON<MeetingCaptureArtifact>(stored.dump());
    ASSERT_TRUE(decoded.pauses);
    EXPECT_TRUE(decoded.pauses->empty());
    EXPECT_NE(encodeJSON(decoded).find(R"("pauses":[])"), std::string::npos);
    EXPECT_NE(decoded, built);
}

TEST(MeetingCaptureArtifact, CaptureWarning) {
    using Issues = std::optional<std::vector<MeetingCaptureIssue>>;
    const std::optional<std::string> warning(
        "Recording was interrupted. Available audio was saved.");
    const std::pair<Issues, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {std::vector<MeetingCaptureIssue>{}, std::nullopt},
        {std::vector{MeetingCaptureIssue::droppedAudio}, warning},
        {std::vector{MeetingCaptureIssue::systemAudioInterrupted,
                     MeetingCaptureIssue::microphoneUnavailable, MeetingCaptureIssue::interrupted},
         warning},
    };
    for (const auto& [issues, expected] : cases) {
        EXPECT_EQ(capture(std::nullopt, std::nullopt, std::nullopt, issues).captureWarning(),
                  expected);
    }
}

TEST(MeetingCaptureArtifact, TracksForTranscriptionAndPrimaryAudio) {
    const auto system = audioFixture(2, "system");
    const auto microphone = audioFixture(3, "microphone");
    const auto raw = audioFixture(4, "raw");
    struct Case {
        Audio system, microphone, raw;
        std::vector<MeetingAudioTrackKind> tracks;
        Audio primary;
    };
    using K = MeetingAudioTrackKind;
    const std::vector<Case> cases = {
        {system, microphone, raw, {K::system, K::microphone}, system},
        {std::nullopt, microphone, raw, {K::microphone}, microphone},
        {system, std::nullopt, std::nullopt, {K::system}, system},
        {std::nullopt, std::nullopt, raw, {}, raw},
        {std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = capture(c.system, c.microphone, c.raw);
        const auto jobs = value.audioTracks();
        ASSERT_EQ(jobs.size(), c.tracks.size());
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(jobs[i].track, c.tracks[i]);
            EXPECT_EQ(jobs[i].audio, c.tracks[i] == K::system ? *c.system : *c.microphone);
            EXPECT_EQ(jobs[i].recognition, std::nullopt);
            EXPECT_EQ(jobs[i].requiresSpeechCheck, std::nullopt);
        }
        EXPECT_EQ(value.primaryAudio(), c.primary);
    }
}

TEST(MeetingCaptureArtifact, DurationIsNeverNegative) {
    const std::pair<double, double> cases[] = {
        {90, 90}, {0, 0}, {-5, 0}, {0.25, 0.25}, {std::nan(""), 0}};
    for (const auto& [seconds, expected] : cases) {
        auto value = capture(std::nullopt, std::nullopt, std::nullopt);
        value.endedAt = value.startedAt + seconds;
        EXPECT_EQ(value.duration(), expected) << seconds;
    }
}

TEST(MeetingCaptureArtifact, TrackFailureCausesStayInMemory) {
    auto withCauses = fullCapture();
    withCauses.setTrackFailureCauses(MeetingCaptureArtifact::TrackFailureCauses{
        {MeetingAudioTrackKind::system,
         DiagnosticCause(Reason::screenCaptureStartFailed, Domain::screenCapture, -3805)}});
    const auto plain = fullCapture();
    ASSERT_TRUE(withCauses.trackFailureCauses());
    EXPECT_EQ(withCauses, plain);
    EXPECT_EQ(std::hash<MeetingCaptureArtifact>{}(withCauses),
              std::hash<MeetingCaptureArtifact>{}(plain));
    EXPECT_EQ(encodeJSON(withCauses), encodeJSON(plain));
    EXPECT_EQ(decodeJSON<MeetingCaptureArtifact>(encodeJSON(withCauses)).trackFailureCauses(),
              std::nullopt);
    // Setting it on one copy leaves the others alone.
    auto copy = withCauses;
    copy.setTrackFailureCauses(std::nullopt);
    EXPECT_TRUE(withCauses.trackFailureCauses());
}

TEST(MeetingCaptureArtifact, DecodingFailures) {
    const auto good = nlohmann::json::parse(encodeJSON(fullCapture()));
    struct Case {
        const char* name;
        void (*change)(nlohmann::json&);
    };
    const Case cases[] = {
        {"no endedAt", [](nlohmann::json& j) { j.erase("endedAt"); }},
        {"no id", [](nlohmann::json& j) { j.erase("id"); }},
        {"null startedAt", [](nlohmann::json& j) { j["startedAt"] = nullptr; }},
        {"unknown processing", [](nlohmann::json& j) { j["microphoneProcessing"] = "echo"; }},
        {"one unknown issue", [](nlohmann::json& j) { j["issues"].push_back("overheated"); }},
        {"issue in other case", [](nlohmann::json& j) { j["issues"][0] = "DroppedAudio"; }},
        {"context without language", [](nlohmann::json& j) { j["context"].erase("language"); }},
        {"pause without position", [](nlohmann::json& j) { j["pauses"][0].erase("position"); }},
        {"bad system audio URL", [](nlohmann::json& j) { j["systemAudio"]["fileURL"] = 5; }},
    };
    for (const auto& c : cases) {
        auto value = good;
        c.change(value);
        EXPECT_THROW(decodeJSON<MeetingCaptureArtifact>(value.dump()), DecodingError) << c.name;
    }

    // Optional keys may each be missing or null; unknown keys are ignored.
    for (const char* key :
         {"systemAudio", "microphoneAudio", "rawMicrophoneAudio", "microphoneProcessing",
          "microphoneProcessingIssue", "issues", "context", "pauses"}) {
        auto missing = good;
        missing.erase(key);
        missing["futureField"] = 1;
        auto nulled = good;
        nulled[key] = nullptr;
        const auto a = decodeJSON<MeetingCaptureArtifact>(missing.dump());
        const auto b = decodeJSON<MeetingCaptureArtifact>(nulled.dump());
        EXPECT_EQ(a, b) << key;
        EXPECT_NE(a, fullCapture()) << key;
    }
}

TEST(MeetingCaptureArtifact, EqualityCoversEveryPersistedField) {
    const auto base = fullCapture();
    std::vector<MeetingCaptureArtifact> changed(6, base);
    changed[0].sessionID = SessionID{fixedUUID(201)};
    changed[1].rawMicrophoneAudio.reset();
    changed[2].microphoneProcessing = MeetingMicrophoneProcessing::appleVoiceProcessing;
    changed[3].issues->pop_back();
    changed[4].context->language = "German";
    changed[5].pauses->at(1).resumedAt = Date(757382450);
    for (const auto& other : changed) {
        EXPECT_NE(other, base);
        EXPECT_NE(std::hash<MeetingCaptureArtifact>{}(other),
                  std::hash<MeetingCaptureArtifact>{}(base));
    }
}

TEST(MeetingCaptureEnumerations, RawValues) {
    EXPECT_EQ(fromRawValue<MeetingMicrophoneProcessing>("appleVoiceProcessing"),
              MeetingMicrophoneProcessing::appleVoiceProcessing);
    EXPECT_EQ(rawValue(MeetingMicrophoneProcessing::unprocessedFallback), "unprocessedFallback");
    EXPECT_EQ(fromRawValue<MeetingMicrophoneProcessing>("AppleVoiceProcessing"), std::nullopt);
    for (auto issue :
         {MeetingCaptureIssue::systemAudioInterrupted, MeetingCaptureIssue::microphoneUnavailable,
          MeetingCaptureIssue::droppedAudio, MeetingCaptureIssue::interrupted}) {
        EXPECT_EQ(fromRawValue<MeetingCaptureIssue>(rawValue(issue)), issue);
    }
    EXPECT_EQ(fromRawValue<MeetingCaptureIssue>("dropped"), std::nullopt);
}

TEST(MeetingStageFailure, EqualityAndHash) {
    const MeetingStageFailure base{
        DiagnosticCause(Reason::speakerAnalysisFailed, Domain::coreML, 3), "ls-eend",
        MeetingAudioTrackKind::system};
    const MeetingStageFailure others[] = {
        {DiagnosticCause(Reason::speakerAnalysisFailed, Domain::coreML, 4), "ls-eend",
         MeetingAudioTrackKind::system},
        {DiagnosticCause(Reason::speakerAnalysisFailed, Domain::coreML, 3), std::nullopt,
         MeetingAudioTrackKind::system},
        {DiagnosticCause(Reason::speakerAnalysisFailed, Domain::coreML, 3), "ls-eend",
         MeetingAudioTrackKind::microphone},
        {DiagnosticCause(Reason::speakerAnalysisFailed, Domain::coreML, 3), "ls-eend",
         std::nullopt},
    };
    const std::hash<MeetingStageFailure> hash;
    for (const auto& other : others) {
        EXPECT_NE(other, base);
        EXPECT_NE(hash(other), hash(base));
    }
    const MeetingStageFailure same = base;
    EXPECT_EQ(same, base);
    EXPECT_EQ(hash(same), hash(base));
}

TEST(TransientDiagnostics, AnyTwoWrappersAreEqualAndHashAlike) {
    TransientDiagnostics<MeetingStageFailure> empty;
    TransientDiagnostics<MeetingStageFailure> holding;
    holding.value =
        MeetingStageFailure{DiagnosticCause(Reason::unavailable, Domain::none, std::nullopt),
                            std::nullopt, std::nullopt};
    EXPECT_EQ(empty, holding);
    EXPECT_EQ(std::hash<TransientDiagnostics<MeetingStageFailure>>{}(empty),
              std::hash<TransientDiagnostics<MeetingStageFailure>>{}(holding));
}

} // namespace
} // namespace vell
