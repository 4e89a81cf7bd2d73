#include "MeetingTranscriptFixtures.hpp"

#include "VellCore/MeetingCapture/MeetingTranscriptionJob.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using namespace meeting_test;
using State = MeetingTextState;
using Track = MeetingAudioTrackKind;

MeetingTranscriptionJob job(std::optional<MeetingRecognitionRevision> recognition,
                            SessionID sessionID = session) {
    MeetingTranscriptionJob result;
    result.track = Track::system;
    result.audio.sessionID = sessionID;
    result.recognition = recognition;
    return result;
}

TEST(MeetingTranscript, SettledJobsDiscardTheDraftsTheySupersede) {
    const auto tokens = words({"hi"}, {1});
    const auto source = [&](int id, std::int64_t number, Track track = Track::system,
                            State state = State::draft, int utterance = 1) {
        return segment({.id = id,
                        .track = track,
                        .tokens = tokens,
                        .recognition = revision(utterance, number, state)});
    };
    auto transcript = document();
    transcript.sources = {source(1, 2),
                          source(2, 3),
                          source(3, 4),
                          source(4, 3, Track::microphone),
                          source(5, 1, Track::system, State::committed),
                          source(6, 1, Track::system, State::draft, 2),
                          segment({.id = 7, .tokens = tokens})};
    transcript.revision = 10;

    const struct {
        const char* name;
        MeetingTranscriptionJob job;
        std::vector<int> kept;
        std::int64_t revision;
    } steps[] = {
        {"a draft job", job(revision(1, 3, State::draft)), {1, 2, 3, 4, 5, 6, 7}, 10},
        {"a job without revision", job(std::nullopt), {1, 2, 3, 4, 5, 6, 7}, 10},
        {"another session",
         job(revision(1, 3, State::committed), otherSession),
         {1, 2, 3, 4, 5, 6, 7},
         10},
        {"committed number 3", job(revision(1, 3, State::committed)), {3, 4, 5, 6, 7}, 11},
        {"again: nothing left to remove",
         job(revision(1, 3, State::committed)),
         {3, 4, 5, 6, 7},
         11},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        transcript.discardDrafts(step.job);
        std::vector<int> ids;
        for (const auto& s : transcript.sources) {
            ids.push_back(s.id.rawValue.bytes()[15]);
        }
        EXPECT_EQ(ids, step.kept);
        EXPECT_EQ(transcript.revision, step.revision);
    }
}

} // namespace
} // namespace vell
