#include "MeetingTranscriptFixtures.hpp"

#include "VellCore/Meeting/MeetingTranscriptProjection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

namespace vell {
namespace {

using namespace meeting_test;
using Track = MeetingAudioTrackKind;
using Status = MeetingSpeakerStatus;

std::string describe(const std::vector<MeetingTranscriptTurn>& turns) {
    std::ostringstream out;
    for (const auto& turn : turns) {
        out << "[" << turn.id << " " << turn.speakerID << " " << turn.startTime << "-"
            << turn.endTime << " \"" << turn.text << "\"]\n";
    }
    return out.str();
}

// The cached projection must give exactly what a projection from scratch gives.
void expectSameAsFresh(MeetingTranscriptProjection& projection, const MeetingTranscript& document,
                       std::optional<double> through) {
    const auto cached = projection.turns(document, through);
    const auto fresh = document.projectedTurns(through);
    EXPECT_TRUE(cached == fresh) << "cached:\n"
                                 << describe(cached) << "fresh:\n"
                                 << describe(fresh);
}

MeetingLiveTranscriptSegment spoken(int id, Track track, double offset,
                                    std::vector<std::string> texts, int utterance = 0) {
    std::vector<double> starts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        starts.push_back(0.5 * static_cast<double>(i));
    }
    std::optional<MeetingRecognitionRevision> recognition;
    if (utterance > 0) {
        recognition = revision(utterance, 1, MeetingTextState::draft,
                               {0, 0.5 * static_cast<double>(texts.size())});
    }
    return segment({.id = id,
                    .track = track,
                    .offset = offset,
                    .duration = 0.5 * static_cast<double>(texts.size()),
                    .tokens = words(texts, starts),
                    .recognition = recognition});
}

// A meeting of two remote speakers and the user, one short segment every three seconds.
MeetingTranscript meeting(int segments, Status status = Status::complete) {
    auto transcript = document(status);
    for (int i = 0; i < segments; ++i) {
        const Track track = i % 3 == 2 ? Track::microphone : Track::system;
        transcript.accept(spoken(i + 1, track, 3.0 * i, {"w" + std::to_string(i), "and", "more"},
                                 i % 2 == 0 ? i + 1 : 0));
    }
    std::vector<SpeakerTurn> evidence;
    for (int i = 0; i < segments; ++i) {
        evidence.push_back({i % 2 == 0 ? "A" : "B", 3.0 * i - 0.2, 3.0 * i + 1.8});
    }
    transcript.applySpeakerEvidence(evidence, status, std::nullopt);
    return transcript;
}

TEST(MeetingTranscriptProjectionCache, ReusesWhatDidNotChange) {
    const struct {
        const char* name;
        std::function<void(MeetingTranscript&)> change;
        std::size_t rebuilt;
    } cases[] = {
        {"nothing changed", [](MeetingTranscript&) {}, 0},
        {"one segment appended at the end",
         [](MeetingTranscript& t) { t.accept(spoken(99, Track::system, 40, {"late"}, 99)); }, 1},
        {"a microphone segment appended before the last remote one",
         [](MeetingTranscript& t) { t.accept(spoken(99, Track::microphone, 25.5, {"hm"})); }, 2},
        {"the speaker status changed",
         [](MeetingTranscript& t) { t.speakerStatus = Status::listening; }, 10},
        {"a newer revision of the fifth segment's utterance",
         [](MeetingTranscript& t) {
             auto newer = spoken(50, Track::system, 12, {"again", "said"}, 5);
             newer.recognition->number = 2;
             t.accept(newer);
         },
         6},
        {"pauses alone are not compared",
         [](MeetingTranscript& t) {
             t.recordPauses({{meetingStart + 100, meetingStart + 110, meetingStart + 7}});
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscriptProjection projection;
        auto transcript = meeting(10);
        expectSameAsFresh(projection, transcript, std::nullopt);
        EXPECT_EQ(projection.rebuiltSourceCount(), 10u);
        c.change(transcript);
        const auto cached = projection.turns(transcript, std::nullopt);
        EXPECT_EQ(projection.rebuiltSourceCount(), c.rebuilt);
        if (transcript.pauses()) {
            continue; // the one change the cache does not see
        }
        EXPECT_TRUE(cached == transcript.turns()) << describe(cached);
    }
}

TEST(MeetingTranscriptProjectionCache, SpeakerEvidenceChangesRebuildFromTheChangePoint) {
    // Remote segments every 10 s (each 1.5 s long); evidence covers the first four of them.
    const auto build = [](Status status) {
        auto transcript = document(status);
        for (int i = 0; i < 6; ++i) {
            transcript.accept(spoken(i + 1, Track::system, 10.0 * i, {"a", "b", "c"}));
        }
        transcript.accept(spoken(7, Track::microphone, 1, {"mic"}));
        transcript.applySpeakerEvidence({{"A", 0, 2}, {"B", 10, 12}, {"A", 20, 22}, {"B", 30, 32}},
                                        status, std::nullopt);
        return transcript;
    };
    const struct {
        const char* name;
        Status status;
        std::vector<SpeakerTurn> evidence;
        std::size_t rebuilt;
    } cases[] = {
        // Nothing covers 100 s: the change point is the end of the turn before it (32 s) less
        // 0.75 s, so only the segments reaching 31.25 s or later are built again.
        {"a new turn after the evidence",
         Status::complete,
         {{"A", 0, 2}, {"B", 10, 12}, {"A", 20, 22}, {"B", 30, 32}, {"C", 100, 102}},
         3},
        {"a turn grew",
         Status::complete,
         {{"A", 0, 2}, {"B", 10, 12}, {"A", 20, 26}, {"B", 30, 32}},
         4},
        {"a new turn inside the evidence",
         Status::complete,
         {{"A", 0, 2}, {"C", 10.5, 11}, {"B", 10, 12}, {"A", 20, 22}, {"B", 30, 32}},
         5},
        {"while listening, the evidence reaching further",
         Status::listening,
         {{"A", 0, 2}, {"B", 10, 12}, {"A", 20, 22}, {"B", 30, 32}, {"C", 100, 102}},
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscriptProjection projection;
        auto transcript = build(c.status);
        projection.turns(transcript, std::nullopt);
        transcript.applySpeakerEvidence(c.evidence, c.status, std::nullopt);
        expectSameAsFresh(projection, transcript, std::nullopt);
        EXPECT_EQ(projection.rebuiltSourceCount(), c.rebuilt);
    }
}

TEST(MeetingTranscriptProjectionCache, AnotherDocumentOrLimitGivesWhatAFreshProjectionGives) {
    MeetingTranscriptProjection projection;
    auto first = meeting(8);
    auto other = MeetingTranscript({.sessionID = otherSession, .startedAt = meetingStart});
    for (auto source : first.sources) {
        source.sessionID = otherSession;
        other.accept(source);
    }
    other.applySpeakerEvidence({{"B", 0, 100}}, Status::complete, std::nullopt);
    auto rebased = first;
    rebased.rebase(meetingStart + 2);
    const std::optional<double> limits[] = {std::nullopt, 10.2, std::nullopt, 4.0, 30.0};
    for (const auto* document : {&first, &other, &first, &rebased}) {
        for (const auto& through : limits) {
            SCOPED_TRACE(through ? *through : -1);
            expectSameAsFresh(projection, *document, through);
        }
    }
}

TEST(MeetingTranscriptProjectionCache, CallersOnSeveralThreadsShareOneProjection) {
    const MeetingTranscript small = meeting(6);
    const MeetingTranscript large = meeting(12);
    const auto smallTurns = small.turns();
    const auto largeTurns = large.turns();
    MeetingTranscriptProjection projection;
    std::atomic<int> mismatches = 0;
    const auto caller = [&](const MeetingTranscript& document,
                            const std::vector<MeetingTranscriptTurn>& expected) {
        for (int i = 0; i < 50; ++i) {
            if (!(projection.turns(document, std::nullopt) == expected)) {
                ++mismatches;
            }
        }
    };
    std::thread first(caller, std::cref(small), std::cref(smallTurns));
    std::thread second(caller, std::cref(large), std::cref(largeTurns));
    first.join();
    second.join();
    EXPECT_EQ(mismatches, 0);
}

// ---- growing meetings, step by step -------------------------------------------------------

// A small deterministic generator (the standard distributions differ between libraries).
class Dice {
public:
    explicit Dice(std::uint32_t seed) : engine_(seed) {}
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    double between(double low, double high) {
        return low + (high - low) * static_cast<double>(engine_() % 10000) / 10000.0;
    }

private:
    std::mt19937 engine_;
};

// One live meeting as the transcriber, the aligner and the diarizer change it.
class GrowingMeeting {
public:
    explicit GrowingMeeting(std::uint32_t seed)
        : dice_(seed), transcript_(document(Status::listening)) {
        transcript_.recordPauses({{meetingStart + 500, meetingStart + 520, meetingStart + 17}});
    }

    const MeetingTranscript& transcript() const { return transcript_; }

    std::optional<double> through() {
        return dice_.below(3) == 0 ? std::nullopt
                                   : std::optional<double>(dice_.between(0, now_ + 2));
    }

    void step() {
        switch (dice_.below(8)) {
        case 0:
            reviseEarlierUtterance();
            break;
        case 1:
        case 2:
            extendEvidence();
            break;
        case 3:
            if (dice_.below(4) == 0) {
                transcript_.speakerStatus = transcript_.speakerStatus == Status::listening
                                                ? Status::complete
                                                : Status::listening;
            }
            break;
        default:
            appendSegment();
        }
    }

private:
    std::vector<TranscriptToken> spokenWords(double& spokenFor) {
        static const char* vocabulary[] = {"yes", "no", "we", "ship", "it", "today", "later", "ok"};
        std::vector<TranscriptToken> tokens;
        double at = dice_.between(0, 0.3);
        const int count = 1 + dice_.below(5);
        for (int i = 0; i < count; ++i) {
            const double length = dice_.between(0.15, 0.5);
            tokens.push_back(token((i == 0 ? "" : " ") + std::string(vocabulary[dice_.below(8)]),
                                   at, at + length));
            at += length + dice_.between(0, dice_.below(4) == 0 ? 1.6 : 0.3);
        }
        spokenFor = at;
        return tokens;
    }

    void appendSegment() {
        now_ += dice_.between(-0.5, 3);
        double length = 0;
        auto tokens = spokenWords(length);
        const Track track = dice_.below(3) == 0 ? Track::microphone : Track::system;
        std::optional<MeetingRecognitionRevision> recognition;
        if (dice_.below(3) != 0) {
            recognition = revision(++utterances_, 1, MeetingTextState::draft,
                                   {dice_.below(2) == 0 ? 0.0 : 0.3, length});
            recognition->textIsContentOnly =
                dice_.below(4) == 0 ? std::optional<bool>(true) : std::nullopt;
        }
        transcript_.accept(segment({.id = ++ids_,
                                    .track = track,
                                    .offset = std::max(now_, 0.0),
                                    .duration = length,
                                    .tokens = std::move(tokens),
                                    .recognition = recognition}));
    }

    void reviseEarlierUtterance() {
        std::vector<const MeetingLiveTranscriptSegment*> revisable;
        for (const auto& source : transcript_.sources) {
            if (source.recognition) {
                revisable.push_back(&source);
            }
        }
        if (revisable.empty()) {
            return;
        }
        auto newer =
            *revisable[static_cast<std::size_t>(dice_.below(static_cast<int>(revisable.size())))];
        double length = 0;
        newer.id = artifact(++ids_);
        newer.transcript = meeting_test::transcript(std::string(), spokenWords(length));
        newer.transcript.text = newer.transcript.unmodifiedText = joined(newer.transcript.tokens);
        newer.recognition->number += 1;
        newer.recognition->state =
            dice_.below(2) == 0 ? MeetingTextState::committed : MeetingTextState::draft;
        transcript_.accept(newer);
    }

    void extendEvidence() {
        auto evidence = transcript_.speakerEvidence;
        const std::string speaker(1, static_cast<char>('A' + dice_.below(3)));
        if (!evidence.empty() && dice_.below(3) == 0) {
            evidence.back().endTime += dice_.between(0, 2); // the last turn grows
        } else if (!evidence.empty() && dice_.below(4) == 0) {
            const double at = dice_.between(0, now_);
            evidence.insert(evidence.begin() + dice_.below(static_cast<int>(evidence.size())),
                            {speaker, at, at + dice_.between(0.2, 2)});
        } else {
            const double at = evidenceEnd_ + dice_.between(-0.5, 2);
            evidenceEnd_ = at + dice_.between(0.3, 4);
            evidence.push_back({speaker, at, evidenceEnd_});
        }
        transcript_.applySpeakerEvidence(evidence, transcript_.speakerStatus, std::nullopt);
    }

    Dice dice_;
    MeetingTranscript transcript_;
    double now_ = 0;
    double evidenceEnd_ = 0;
    int ids_ = 0;
    int utterances_ = 0;
};

TEST(MeetingTranscriptProjectionCache, GrowingMeetingsMatchAFullProjectionAtEveryStep) {
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        GrowingMeeting growing(seed);
        MeetingTranscriptProjection projection;
        for (int step = 0; step < 60; ++step) {
            growing.step();
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            expectSameAsFresh(projection, growing.transcript(), growing.through());
            if (HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
} // namespace vell
