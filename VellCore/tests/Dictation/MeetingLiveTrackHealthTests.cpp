#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/MeetingLiveTrackHealth.hpp"
#include "VellCore/Dictation/MeetingLiveTranscriptionSnapshot.hpp"
#include "VellCore/Dictation/RecordingAnalysisOutput.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::tree;
using K = DecodingError::Kind;
using R = MeetingLiveTrackFailureReason;
using Track = MeetingAudioTrackKind;

const DiagnosticCause vadCause(DiagnosticCause::Reason::vadFlushFailed,
                               DiagnosticCause::Domain::none, std::nullopt);
const DiagnosticCause queueCause(DiagnosticCause::Reason::expectedOutcome,
                                 DiagnosticCause::Domain::none, std::nullopt);

MeetingLiveTrackHealth failing(Track track, std::set<R> reasons) {
    return MeetingLiveTrackHealth(track, 10, 2, 1, std::move(reasons), std::nullopt);
}

TEST(MeetingLiveTrackHealthTests, HealthComesFromReasonsAloneAndIgnoresModelIDs) {
    const MeetingLiveTrackHealth idle(Track::microphone, 0, 0, 0, {}, std::nullopt);
    EXPECT_TRUE(idle.isHealthy());
    EXPECT_FALSE(failing(Track::microphone, {R::noFramesReceived}).isHealthy());

    const MeetingLiveTrackHealth withModel(
        Track::system, 3, 1, 0, {R::modelPreparationFailed}, std::nullopt,
        MeetingLiveTrackHealth::FailureModelIDs{{R::modelPreparationFailed, "parakeet-v3"}});
    const MeetingLiveTrackHealth withoutModel(Track::system, 3, 1, 0, {R::modelPreparationFailed},
                                              std::nullopt);
    EXPECT_EQ(withModel.failureModelIDs()->at(R::modelPreparationFailed), "parakeet-v3");
    EXPECT_FALSE(withoutModel.failureModelIDs().has_value());
    EXPECT_EQ(withModel, withoutModel);
    EXPECT_EQ(std::hash<MeetingLiveTrackHealth>{}(withModel),
              std::hash<MeetingLiveTrackHealth>{}(withoutModel));

    // Every stored field takes part; an absent cause map differs from an empty one.
    const MeetingLiveTrackHealth base(Track::system, 3, 1, 0, {R::asrChunkFailed},
                                      MeetingLiveTrackHealth::FailureCauses{});
    const MeetingLiveTrackHealth variants[] = {
        MeetingLiveTrackHealth(Track::microphone, 3, 1, 0, {R::asrChunkFailed}, base.failureCauses),
        MeetingLiveTrackHealth(Track::system, 4, 1, 0, {R::asrChunkFailed}, base.failureCauses),
        MeetingLiveTrackHealth(Track::system, 3, 2, 0, {R::asrChunkFailed}, base.failureCauses),
        MeetingLiveTrackHealth(Track::system, 3, 1, 1, {R::asrChunkFailed}, base.failureCauses),
        MeetingLiveTrackHealth(Track::system, 3, 1, 0, {R::vadFlushFailed}, base.failureCauses),
        MeetingLiveTrackHealth(Track::system, 3, 1, 0, {R::asrChunkFailed}, std::nullopt),
    };
    for (const auto& variant : variants) {
        EXPECT_NE(variant, base) << encodeJSON(variant);
    }
}

TEST(MeetingLiveTrackHealthTests, StoredFormKeepsCausesAsAFlatArrayAndDropsModelIDs) {
    const MeetingLiveTrackHealth health(
        Track::microphone, 120, 4, 3, {R::vadFlushFailed, R::frameQueueOverflow},
        MeetingLiveTrackHealth::FailureCauses{{R::frameQueueOverflow, queueCause},
                                              {R::vadFlushFailed, vadCause}},
        MeetingLiveTrackHealth::FailureModelIDs{{R::vadFlushFailed, "silero"}});
    const nlohmann::json stored = tree(health);
    EXPECT_EQ(stored["track"], "microphone");
    EXPECT_EQ(stored["receivedFrameCount"], 120);
    const nlohmann::json causes = stored["failureCauses"];
    ASSERT_TRUE(causes.is_array());
    ASSERT_EQ(causes.size(), 4u);
    EXPECT_EQ(causes[0], "frameQueueOverflow");
    EXPECT_EQ(causes[1]["reason"], "expectedOutcome");
    EXPECT_EQ(causes[2], "vadFlushFailed");
    EXPECT_EQ(causes[3]["reason"], "vadFlushFailed");
    EXPECT_FALSE(stored.contains("transientFailureModelIDs"));
    EXPECT_FALSE(stored.dump().find("silero") != std::string::npos);

    const MeetingLiveTrackHealth back = testing::roundTrip(health);
    EXPECT_EQ(back, health);
    EXPECT_EQ(back.failureCauses, health.failureCauses);
    EXPECT_FALSE(back.failureModelIDs().has_value());

    const MeetingLiveTrackHealth withoutCauses(Track::system, 0, 0, 0, {}, std::nullopt);
    EXPECT_FALSE(tree(withoutCauses).contains("failureCauses"));
    EXPECT_EQ(testing::roundTrip(withoutCauses), withoutCauses);
}

TEST(MeetingLiveTrackHealthTests, ReadingRequiresEveryStoredFieldButCauses) {
    const MeetingLiveTrackHealth health(Track::system, 1, 0, 0, {R::noFramesReceived},
                                        std::nullopt);
    for (const char* key : {"track", "receivedFrameCount", "speechChunkCount",
                            "transcriptSegmentCount", "failureReasons"}) {
        EXPECT_TRUE(failsToDecode<MeetingLiveTrackHealth>(testing::without(tree(health), key),
                                                          K::keyNotFound))
            << key;
    }
    EXPECT_TRUE(failsToDecode<MeetingLiveTrackHealth>(
        testing::with(tree(health), "failureReasons", {"noFramesReceived", "stalled"}),
        K::dataCorrupted));
    EXPECT_TRUE(failsToDecode<MeetingLiveTrackHealth>(
        testing::with(tree(health), "track", "speaker"), K::dataCorrupted));
    for (const R reason : allCases<R>()) {
        EXPECT_EQ(fromRawValue<R>(rawValue(reason)), reason);
    }
    EXPECT_EQ(allCases<R>().size(), 11u);
}

MeetingLiveTranscriptionSnapshot snapshot(MeetingLiveTranscriptionSnapshot::TrackHealth health,
                                          bool hadDiscontinuity) {
    return MeetingLiveTranscriptionSnapshot(
        std::nullopt, false, SessionID(), "parakeet-v3", "rev-1", true, std::nullopt, std::nullopt,
        {}, {}, {}, {}, std::nullopt, std::nullopt, std::move(health), hadDiscontinuity,
        std::nullopt, std::nullopt, std::nullopt);
}

TEST(MeetingLiveTrackHealthTests, SnapshotDerivesDiscontinuityAndFailedTracksFromHealth) {
    using Health = MeetingLiveTranscriptionSnapshot::TrackHealth;
    const MeetingLiveTrackHealth healthySystem(Track::system, 50, 3, 3, {}, std::nullopt);
    const MeetingLiveTrackHealth silentMicrophone(Track::microphone, 0, 0, 0, {}, std::nullopt);
    const struct {
        const char* name;
        Health health;
        bool given;
        bool expected;
        std::set<Track> failed;
    } cases[] = {
        {"failed microphone forces a discontinuity",
         {{Track::system, healthySystem},
          {Track::microphone, failing(Track::microphone, {R::vadFlushFailed})}},
         false,
         true,
         {Track::microphone}},
        {"healthy tracks keep a given discontinuity",
         {{Track::system, healthySystem}, {Track::microphone, silentMicrophone}},
         true,
         true,
         {}},
        {"healthy tracks keep continuity",
         {{Track::system, healthySystem}, {Track::microphone, silentMicrophone}},
         false,
         false,
         {}},
        {"no health records", {}, false, false, {}},
        {"no health records, discontinuous", {}, true, true, {}},
        {"the record's own track is reported",
         {{Track::system, failing(Track::microphone, {R::sourceDiscontinuity})}},
         false,
         true,
         {Track::microphone}},
    };
    for (const auto& c : cases) {
        const MeetingLiveTranscriptionSnapshot made = snapshot(c.health, c.given);
        EXPECT_EQ(made.hadDiscontinuity(), c.expected) << c.name;
        EXPECT_EQ(made.failedTracks(), c.failed) << c.name;
        EXPECT_EQ(made.trackHealth(), c.health) << c.name;
    }
}

} // namespace
} // namespace vell
