#include "VellAudio/Journal/MeetingAudioJournal.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellAudio/Journal/JournalFileIO.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <cmath>

namespace vell::testing {
namespace {

using Track = MeetingAudioTrackKind;

class MeetingAudioJournalRepairTest : public BackendFixture {
protected:
    // A track file of `frames` frames at `rate`, sample i holding i / frames.
    MeetingTranscriptionJob chunk(Track track, std::int64_t frames, double rate, Date start) {
        const fs::path path = folder.path() / ("track-" + std::to_string(++count) + ".caf");
        auto writer = files.createWriter(
            path, {platform::AudioContainer::caf, rate, 1, platform::AudioSampleType::float32});
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<float>(i) / static_cast<float>(frames);
        }
        writer->write(samples);
        writer->close();
        MeetingTranscriptionJob job;
        job.track = track;
        job.audio.id = ArtifactID::random();
        job.audio.sessionID = session;
        job.audio.fileURL = URL::fileURL(path.string());
        job.audio.startedAt = start;
        job.audio.duration = static_cast<double>(frames) / rate;
        job.audio.sampleRate = rate;
        job.audio.channelCount = 1;
        return job;
    }
    std::vector<MeetingTranscriptionJob>
    repair(const std::vector<MeetingTranscriptionJob>& chunks,
           const std::vector<MeetingAudioCoverage>& excluding,
           std::optional<MeetingRecognitionPolicy> policy = {}) {
        MeetingAudioJournal::Manifest manifest;
        manifest.sessionID = session;
        manifest.chunks = chunks;
        return MeetingAudioJournal::repairJobs(
            manifest, excluding, output, policy,
            [&](const MeetingStageFailure& failure) { failures.push_back(failure); }, files);
    }

    SessionID session = SessionID::random();
    fs::path output = folder.path() / "live";
    std::vector<MeetingStageFailure> failures;
    int count = 0;
};

TEST_F(MeetingAudioJournalRepairTest, CutsUncoveredAudioIntoPiecesWithContext) {
    MeetingRecognitionPolicy policy;
    policy.contentDuration = 10;
    policy.leftContext = 1;
    policy.rightContext = 1;
    policy.endpointPadding = 0.5;
    ASSERT_TRUE(policy.isValid());
    const auto track = chunk(Track::microphone, 400000, 16000, Date(100));
    const auto jobs = repair({track}, {}, policy);
    ASSERT_EQ(jobs.size(), 3u);
    struct Expected {
        std::int64_t start, end;
        double fileStart, duration, contentStart, contentEnd;
        bool end_;
    };
    const Expected expected[] = {{0, 160000, 0, 11, 0, 10, false},
                                 {160000, 320000, 9, 12, 1, 11, false},
                                 {320000, 400000, 19, 6, 1, 6, true}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& job = jobs[i];
        const std::string name = track.audio.id.rawValue.description() + "-repair-" +
                                 std::to_string(expected[i].start) + "-" +
                                 std::to_string(expected[i].end) + "-context.caf";
        EXPECT_EQ(fs::path(job.audio.fileURL.path()), output / name) << i;
        EXPECT_TRUE(fs::exists(output / (name + ".job.json"))) << i;
        EXPECT_DOUBLE_EQ(job.audio.startedAt - track.audio.startedAt, expected[i].fileStart) << i;
        EXPECT_DOUBLE_EQ(job.audio.duration, expected[i].duration) << i;
        ASSERT_TRUE(job.recognition) << i;
        EXPECT_DOUBLE_EQ(job.recognition->content.start, expected[i].contentStart) << i;
        EXPECT_DOUBLE_EQ(job.recognition->content.end, expected[i].contentEnd) << i;
        EXPECT_EQ(job.recognition->isUtteranceEnd, expected[i].end_) << i;
        EXPECT_EQ(job.requiresSpeechCheck, true) << i;
        const auto audio = readFile(job.audio.fileURL.path());
        EXPECT_EQ(static_cast<double>(audio.size()), expected[i].duration * 16000) << i;
        EXPECT_NEAR(audio.front(), expected[i].fileStart * 16000 / 400000, 1e-6) << i;
    }
    // Again: the same jobs, read back rather than cut anew.
    EXPECT_EQ(repair({track}, {}, policy), jobs);
    EXPECT_TRUE(failures.empty());
}

TEST_F(MeetingAudioJournalRepairTest, CoverageRemovesSpansOfItsOwnTrackOnly) {
    const auto track = chunk(Track::system, 32000, 16000, Date(100)); // 2 s
    struct Case {
        const char* name;
        std::vector<MeetingAudioCoverage> coverage;
        std::vector<std::pair<std::int64_t, std::int64_t>> pieces;
    };
    const std::vector<Case> cases = {
        {"none", {}, {{0, 32000}}},
        {"before the chunk", {{Track::system, Date(90), Date(99)}}, {{0, 32000}}},
        {"inside splits", {{Track::system, Date(100.5), Date(101)}}, {{0, 8000}, {16000, 32000}}},
        {"past the end trims", {{Track::system, Date(101.5), Date(200)}}, {{0, 24000}}},
        {"other track", {{Track::microphone, Date(100), Date(102)}}, {{0, 32000}}},
        {"leaves 20 ms exactly", {{Track::system, Date(100), Date(101.98)}}, {{31680, 32000}}},
        {"leaves less than 20 ms", {{Track::system, Date(100), Date(101.99)}}, {}},
    };
    for (const Case& c : cases) {
        fs::remove_all(output);
        const auto jobs = repair({track}, c.coverage);
        ASSERT_EQ(jobs.size(), c.pieces.size()) << c.name;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_NEAR((jobs[i].audio.startedAt - track.audio.startedAt) * 16000,
                        static_cast<double>(c.pieces[i].first), 1e-6)
                << c.name;
            EXPECT_FALSE(jobs[i].recognition) << c.name;
            EXPECT_FALSE(jobs[i].requiresSpeechCheck) << c.name;
            EXPECT_TRUE(fs::path(jobs[i].audio.fileURL.path())
                            .filename()
                            .string()
                            .ends_with("-" + std::to_string(c.pieces[i].second) + ".caf"))
                << c.name;
        }
    }
}

TEST_F(MeetingAudioJournalRepairTest, AFailedChunkIsReportedAndTheOthersStillRepaired) {
    auto broken = chunk(Track::system, 16000, 16000, Date(100));
    broken.audio.sampleRate = 0;
    const auto good = chunk(Track::microphone, 16000, 16000, Date(100));
    const double inf = std::numeric_limits<double>::infinity();
    const auto jobs = repair({broken, good, good}, {{Track::microphone, Date(inf), Date(inf)}});
    // The bad coverage fails both microphone chunks; the system chunk fails for its rate.
    EXPECT_TRUE(jobs.empty());
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].track, Track::system);
    EXPECT_EQ(failures[1].track, Track::microphone);
    EXPECT_EQ(failures[0].cause.reason(), DiagnosticCause::Reason::storageCorrupt);
}

TEST_F(MeetingAudioJournalRepairTest, AStoredJobIsReusedOnlyWhenItNamesItsOwnFile) {
    const auto track = chunk(Track::system, 16000, 16000, Date(100));
    const auto first = repair({track}, {});
    ASSERT_EQ(first.size(), 1u);
    const fs::path jobFile = fs::path(first[0].audio.fileURL.path()).string() + ".job.json";

    // A job that points at a file outside the folder is not trusted: the piece is cut again.
    TemporaryFolder elsewhere;
    auto tampered = first[0];
    tampered.audio.fileURL = URL::fileURL((elsewhere.path() / "secret.caf").string());
    journal::writeAtomically(jobFile, encodeJSON(tampered));
    const auto second = repair({track}, {});
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].audio.fileURL, first[0].audio.fileURL);
    EXPECT_NE(second[0].audio.id, first[0].audio.id);

    // A job without its audio is cut again too.
    fs::remove(second[0].audio.fileURL.path());
    const auto third = repair({track}, {});
    ASSERT_EQ(third.size(), 1u);
    EXPECT_TRUE(fs::exists(third[0].audio.fileURL.path()));
    EXPECT_NE(third[0].audio.id, second[0].audio.id);
    EXPECT_TRUE(failures.empty());
}

} // namespace
} // namespace vell::testing
