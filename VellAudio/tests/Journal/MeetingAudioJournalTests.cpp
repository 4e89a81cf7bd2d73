#include "VellAudio/Journal/MeetingAudioJournal.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellAudio/Journal/JournalFileIO.hpp"
#include "VellAudio/Journal/MeetingJournalFiles.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vell::testing {
namespace {

using Track = MeetingAudioTrackKind;

class MeetingAudioJournalTest : public BackendFixture {
protected:
    std::unique_ptr<MeetingAudioJournal> makeJournal() {
        return std::make_unique<MeetingAudioJournal>(folder.path(), session, Date(1000),
                                                     std::nullopt, files);
    }
    MeetingAudioFrame frame(Track track, double start, std::size_t count, double rate = 48000,
                            float value = 0.25f,
                            MeetingAudioFrameEvent event = MeetingAudioFrameEvent::samples,
                            std::optional<MeetingMicrophoneProcessing> processing = std::nullopt) {
        return MeetingAudioFrame(session, track, 0, Date(start), rate,
                                 std::vector<float>(count, value), false, processing, event);
    }
    // Frames are queued and written on the journal's thread; a trackFailureCauses call waits
    // for all of them.
    void settle(MeetingAudioJournal& journal) { (void)journal.trackFailureCauses(); }
    std::vector<std::string> lines() {
        std::vector<std::string> result;
        std::ifstream in(folder.path() / "journal-windows.jsonl");
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }
    std::vector<fs::path> sidecars() {
        std::vector<fs::path> result;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().string().ends_with(".window.json")) {
                result.push_back(entry.path());
            }
        }
        return result;
    }
    MeetingAudioJournal::Manifest savedManifest() {
        return MeetingAudioJournal::decodeManifest(
            journal::readWholeFile(folder.path() / "journal.json"));
    }

    SessionID session = SessionID::random();
};

TEST_F(MeetingAudioJournalTest, CutsEachTrackIntoWindowsOfTwoSeconds) {
    auto journal = makeJournal();
    // 48 kHz in 4,800-sample frames: a window closes every 20 frames.
    for (int i = 0; i < 40; ++i) {
        journal->receive(frame(Track::system, 1000 + i * 0.1, 4800));
        settle(*journal);
    }
    // One frame of 100,000 samples fills one window and starts the next 2 s later.
    journal->receive(frame(Track::microphone, 2000, 100000));
    settle(*journal);
    EXPECT_EQ(lines().size(), 3u);
    EXPECT_EQ(sidecars().size(), 1u); // the microphone's second window is still open
    const auto manifest = blockingWait(journal->finish());
    ASSERT_EQ(manifest.chunks.size(), 4u);
    EXPECT_TRUE(sidecars().empty());
    EXPECT_EQ(lines().size(), 4u);
    struct Expected {
        Track track;
        double start, duration;
    };
    const Expected expected[] = {{Track::system, 1000, 2},
                                 {Track::system, 1002, 2},
                                 {Track::microphone, 2000, 2},
                                 {Track::microphone, 2002, 4000.0 / 48000}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& chunk = manifest.chunks[i];
        EXPECT_EQ(chunk.track, expected[i].track) << i;
        EXPECT_NEAR(chunk.audio.startedAt.timeIntervalSinceReferenceDate(), expected[i].start, 1e-6)
            << i;
        EXPECT_NEAR(chunk.audio.duration, expected[i].duration, 1e-9) << i;
        EXPECT_EQ(readFile(chunk.audio.fileURL.path()).size(),
                  static_cast<std::size_t>(std::llround(expected[i].duration * 48000)));
        EXPECT_EQ(chunk.audio.fileURL.path(),
                  (folder.path() / MeetingJournalFiles::filename(chunk)).string());
    }
    EXPECT_EQ(savedManifest().droppedFrames, 0);
    EXPECT_TRUE(savedManifest().chunks.empty());
}

TEST_F(MeetingAudioJournalTest, AFrameThatDoesNotContinueItsWindowStartsANewOne) {
    struct Case {
        const char* name;
        double offset; // after the window's expected end
        double rate;
        std::size_t windows;
    };
    for (const Case& c :
         {Case{"15 ms late continues", 0.015, 48000, 1}, Case{"25 ms late", 0.025, 48000, 2},
          Case{"25 ms early", -0.025, 48000, 2}, Case{"another rate", 0, 16000, 2}}) {
        TemporaryFolder own;
        MeetingAudioJournal journal(own.path(), session, Date(0), std::nullopt, files);
        journal.receive(frame(Track::system, 10, 4800));
        journal.receive(frame(Track::system, 10.1 + c.offset, 4800, c.rate));
        EXPECT_EQ(blockingWait(journal.finish()).chunks.size(), c.windows) << c.name;
    }
}

TEST_F(MeetingAudioJournalTest, EventsPausesAndProcessingReachTheManifest) {
    auto journal = makeJournal();
    journal->receive(frame(Track::system, 10, 4800));
    journal->receive(frame(Track::system, 10.1, 0, 48000, 0, MeetingAudioFrameEvent::paused));
    settle(*journal);
    EXPECT_EQ(lines().size(), 1u); // a pause closes the window
    journal->receive(frame(Track::microphone, 10, 4800));
    journal->receive(
        frame(Track::microphone, 10.1, 0, 48000, 0, MeetingAudioFrameEvent::sourceStopped));
    settle(*journal);
    EXPECT_EQ(savedManifest().interruptedTracks, (std::set<Track>{Track::microphone}));
    EXPECT_EQ(sidecars().size(), 1u); // a stopped source leaves its window open
    // Invalid frames write nothing and are not dropped; the microphone's processing still counts.
    for (double rate : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        journal->receive(frame(Track::microphone, 20, 4800, rate, 0.25f,
                               MeetingAudioFrameEvent::samples,
                               MeetingMicrophoneProcessing::unprocessedFallback));
    }
    journal->receive(frame(Track::system, 20, 4800, 48000, 0.25f, MeetingAudioFrameEvent::samples,
                           MeetingMicrophoneProcessing::appleVoiceProcessing));
    settle(*journal);
    EXPECT_EQ(savedManifest().microphoneProcessing,
              MeetingMicrophoneProcessing::unprocessedFallback);
    MeetingRecordingPause pause;
    pause.pausedAt = Date(50);
    pause.position = Date(50);
    journal->record({pause});
    settle(*journal);
    ASSERT_TRUE(savedManifest().pauses);
    EXPECT_EQ(savedManifest().pauses->size(), 1u);
    journal->record({});
    settle(*journal);
    EXPECT_FALSE(savedManifest().pauses);
    const auto manifest = blockingWait(journal->finish());
    EXPECT_EQ(manifest.droppedFrames, 0);
    journal->receive(frame(Track::system, 30, 4800)); // after finish: dropped, not saved
    EXPECT_EQ(savedManifest().droppedFrames, 0);
}

TEST_F(MeetingAudioJournalTest, AtMost32FramesWaitForTheDisk) {
    auto journal = makeJournal();
    journal->receive(frame(Track::system, 10, 480));
    settle(*journal); // the window is open; its next write will be held
    files.holdWrites();
    for (int i = 1; i <= 32; ++i) {
        journal->receive(frame(Track::system, 10 + i * 0.01, 480)); // the one writing counts too
    }
    journal->receive(frame(Track::system, 10.33, 480)); // a 33rd waiting frame: dropped
    files.releaseWrites();
    settle(*journal);
    journal->receive(frame(Track::system, 10.34, 480)); // room again
    const auto manifest = blockingWait(journal->finish());
    EXPECT_EQ(manifest.droppedFrames, 1);
    ASSERT_EQ(manifest.chunks.size(), 1u); // 10 ms missing is within the continuity tolerance
    EXPECT_EQ(readFile(manifest.chunks[0].audio.fileURL.path()).size(), 34u * 480);
}

TEST_F(MeetingAudioJournalTest, FailuresAreCountedAndTheFirstCausePerTrackKept) {
    auto journal = makeJournal();
    files.failWriteNumber = 2;
    journal->receive(frame(Track::system, 10, 4800));
    journal->receive(frame(Track::system, 10.1, 4800)); // fails
    journal->receive(frame(Track::system, 10.2, 4800)); // a new window would follow; this continues
    const auto causes = journal->trackFailureCauses();
    ASSERT_TRUE(causes.contains(Track::system));
    EXPECT_FALSE(causes.contains(Track::microphone));
    const auto manifest = blockingWait(journal->finish());
    EXPECT_EQ(manifest.droppedFrames, 1);
    EXPECT_EQ(savedManifest().droppedFrames, 1);

    // No window closed and a failure stored: finish reports the failure.
    TemporaryFolder other;
    files.failCreate = true;
    MeetingAudioJournal failing(other.path(), session, Date(0), std::nullopt, files);
    failing.receive(frame(Track::system, 10, 4800));
    EXPECT_THROW(blockingWait(failing.finish()), std::exception);
    files.failCreate = false;
    // No window and no failure: an empty manifest.
    TemporaryFolder quiet;
    MeetingAudioJournal silent(quiet.path(), session, Date(0), std::nullopt, files);
    EXPECT_TRUE(blockingWait(silent.finish()).chunks.empty());
}

TEST_F(MeetingAudioJournalTest, ReadingRebuildsOpenWindowsFromTheirSidecars) {
    auto journal = makeJournal();
    journal->receive(frame(Track::system, 10, 96000)); // closed
    journal->receive(frame(Track::system, 12, 24000)); // still open at the "crash"
    settle(*journal);
    // A last line cut off mid-write, and a sidecar of another session.
    journal::LineFile(folder.path() / "journal-windows.jsonl").append("{\"track\":\"sys");
    MeetingTranscriptionJob stranger;
    stranger.audio.id = ArtifactID::random();
    stranger.audio.sessionID = SessionID::random();
    stranger.audio.sampleRate = 48000;
    journal::writeAtomically(folder.path() /
                                 (MeetingJournalFiles::filename(stranger) + ".window.json"),
                             MeetingJournalFiles::encodeWindowRecord(stranger));

    const auto manifest = MeetingAudioJournal::read(folder.path(), files);
    EXPECT_EQ(manifest.droppedFrames, 1);
    ASSERT_EQ(manifest.chunks.size(), 2u);
    EXPECT_DOUBLE_EQ(manifest.chunks[1].audio.duration, 0.5); // from the file, not the sidecar
    const auto again = MeetingAudioJournal::read(folder.path(), files);
    EXPECT_EQ(again.chunks, manifest.chunks);

    int missing = 0;
    const auto timeline = MeetingAudioJournal::materialize(
        manifest, Track::system, folder.path(), [&] { ++missing; }, files);
    ASSERT_TRUE(timeline);
    EXPECT_DOUBLE_EQ(timeline->duration, 2.5);
    EXPECT_EQ(missing, 0);
    EXPECT_FALSE(MeetingAudioJournal::materialize(
        manifest, Track::microphone, folder.path(), [&] { ++missing; }, files));
}

TEST_F(MeetingAudioJournalTest, ASidecarNamingAnotherWindowFailsTheRead) {
    auto journal = makeJournal();
    journal->receive(frame(Track::system, 10, 4800));
    settle(*journal);
    const fs::path sidecar = sidecars().front();
    fs::rename(sidecar,
               folder.path() / ("system-" + UUID::random().description() + ".caf.window.json"));
    try {
        MeetingAudioJournal::read(folder.path(), files);
        ADD_FAILURE();
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "Audio journal sidecar names another window.");
    }
}

TEST_F(MeetingAudioJournalTest, TheTimelineFillsGapsAndConvertsRates) {
    auto journal = makeJournal();
    journal->receive(frame(Track::microphone, 10, 96000, 48000, 0.5f));     // 0–2 s
    journal->receive(frame(Track::microphone, 13, 96000, 48000, 0.25f));    // 3–5 s
    journal->receive(frame(Track::microphone, 15.03, 16000, 16000, 0.25f)); // 30 ms gap, 16 kHz
    const auto manifest = blockingWait(journal->finish());
    int missing = 0;
    const auto timeline = MeetingAudioJournal::materialize(
        manifest, Track::microphone, folder.path(), [&] { ++missing; }, files);
    ASSERT_TRUE(timeline);
    EXPECT_EQ(missing, 1); // the one-second gap; 30 ms is within tolerance
    EXPECT_EQ(timeline->sampleRate, 48000);
    const auto samples = readFile(timeline->fileURL.path());
    EXPECT_NEAR(static_cast<double>(samples.size()), 6.03 * 48000, 100);
    EXPECT_NEAR(samples[48000], 0.5f, 1e-3);
    EXPECT_EQ(samples[2 * 48000 + 24000], 0.0f);
    EXPECT_NEAR(samples[4 * 48000], 0.25f, 1e-3);
    EXPECT_NEAR(samples[static_cast<std::size_t>(5.5 * 48000)], 0.25f, 1e-2); // converted
    EXPECT_FALSE(fs::exists(folder.path() / "microphone-assembling.caf"));
}

// The child side of the crash test: records numbered frames into the folder named by the
// environment and reports on the pipe each count that the journal has acknowledged as written.
TEST(MeetingAudioJournalCrashChild, Record) {
    const char* directory = std::getenv("VELL_JOURNAL_CRASH_DIR");
    const char* pipeFD = std::getenv("VELL_JOURNAL_CRASH_FD");
    if (directory == nullptr || pipeFD == nullptr) {
        GTEST_SKIP() << "runs only as the child of the crash test";
    }
    auto files = platform::makeSndfileAudioFiles();
    const SessionID session{*UUID::parse(std::getenv("VELL_JOURNAL_CRASH_SESSION"))};
    MeetingAudioJournal journal(directory, session, Date(0), std::nullopt, *files);
    const int fd = std::atoi(pipeFD);
    for (int i = 0;; ++i) {
        const float value = static_cast<float>(i % 100) / 128.0f;
        journal.receive(MeetingAudioFrame(session, Track::microphone, 0, Date(10 + i * 0.01), 48000,
                                          std::vector<float>(480, value), false, std::nullopt,
                                          MeetingAudioFrameEvent::samples));
        if (i % 10 == 9) {
            (void)journal.trackFailureCauses(); // everything received so far is on disk
            const int acknowledged = i + 1;
            (void)::write(fd, &acknowledged, sizeof acknowledged);
        }
    }
}

TEST_F(MeetingAudioJournalTest, AJournalKilledMidWriteLosesNothingAcknowledged) {
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const std::string fd = std::to_string(channel[1]);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    environment.push_back("VELL_JOURNAL_CRASH_DIR=" + folder.path().string());
    environment.push_back("VELL_JOURNAL_CRASH_FD=" + fd);
    environment.push_back("VELL_JOURNAL_CRASH_SESSION=" + session.rawValue.uuidString());
    std::vector<char*> envp;
    for (auto& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=MeetingAudioJournalCrashChild.Record";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    ::close(channel[1]);
    int acknowledged = 0;
    // Kill it at an arbitrary point past 3.5 windows, in the middle of its writing.
    while (acknowledged < 730) {
        ASSERT_EQ(::read(channel[0], &acknowledged, sizeof acknowledged),
                  static_cast<ssize_t>(sizeof acknowledged));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(channel[0]);

    const auto manifest = MeetingAudioJournal::read(folder.path(), files);
    int missing = 0;
    const auto timeline = MeetingAudioJournal::materialize(
        manifest, Track::microphone, folder.path(), [&] { ++missing; }, files);
    ASSERT_TRUE(timeline);
    EXPECT_EQ(missing, 0);
    const auto samples = readFile(timeline->fileURL.path());
    ASSERT_GE(samples.size(), static_cast<std::size_t>(acknowledged) * 480);
    for (int i = 0; i < acknowledged; ++i) {
        const float value = static_cast<float>(i % 100) / 128.0f;
        ASSERT_NEAR(samples[static_cast<std::size_t>(i) * 480 + 240], value, 1e-3) << "frame " << i;
    }
}

} // namespace
} // namespace vell::testing
