#include "VellAudio/Journal/MeetingAudioJournal.hpp"

#include "../Microphone/BackendFixture.hpp"
#include "VellAudio/Journal/JournalFileIO.hpp"
#include "VellCore/Dictation/MeetingLiveTranscriptionSnapshot.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"

#include <algorithm>

namespace vell::testing {
namespace {

using Track = MeetingAudioTrackKind;
using State = MeetingTextState;

class MeetingAudioJournalRecoveryTest : public BackendFixture {
protected:
    MeetingAudioJournalRecoveryTest() {
        fs::create_directories(live);
        fs::create_directories(captureFolder);
        capture.sessionID = session;
        capture.startedAt = Date(100);
    }

    // A real track file of `seconds` of quiet audio in the capture folder.
    CapturedAudioArtifact trackFile(const std::string& name, double seconds) {
        const fs::path path = captureFolder / name;
        auto writer = files.createWriter(
            path, {platform::AudioContainer::caf, 16000, 1, platform::AudioSampleType::float32});
        writer->write(std::vector<float>(static_cast<std::size_t>(seconds * 16000), 0.1f));
        writer->close();
        return audio(path, Date(100), seconds);
    }

    CapturedAudioArtifact audio(const fs::path& path, Date start, double duration) {
        CapturedAudioArtifact result;
        result.id = ArtifactID::random();
        result.sessionID = session;
        result.fileURL = URL::fileURL(path.string());
        result.startedAt = start;
        result.duration = duration;
        result.sampleRate = 16000;
        result.channelCount = 1;
        return result;
    }

    static MeetingRecognitionRevision revision(ArtifactID utterance, std::int64_t number,
                                               State state) {
        return {.utteranceID = utterance,
                .number = number,
                .state = state,
                .content = {0, 1},
                .isUtteranceEnd = false,
                .textIsContentOnly = {}};
    }

    // A job record beside its audio file name in `folder`, as the live transcriber leaves it.
    MeetingTranscriptionJob writeJob(const fs::path& folder, Track track, Date start,
                                     std::optional<MeetingRecognitionRevision> recognition = {}) {
        const fs::path path = folder / ("chunk-" + std::to_string(++count) + ".caf");
        MeetingTranscriptionJob job{track, audio(path, start, 1), recognition, std::nullopt};
        journal::writeAtomically(path.string() + ".job.json", encodeJSON(job));
        return job;
    }

    MeetingLiveTranscriptSegment
    writeSegment(ArtifactID id, Track track, Date start,
                 std::optional<MeetingRecognitionRevision> recognition) {
        TranscriptArtifact transcript;
        transcript.modelID = "disk-model";
        auto segment = MeetingLiveTranscriptSegment::make(id, session, track, start, 1, transcript,
                                                          recognition, std::nullopt);
        journal::writeAtomically(live / ("segment-" + std::to_string(++count) + ".result.json"),
                                 encodeJSON(segment));
        return segment;
    }

    MeetingLiveTranscriptionSnapshot
    recover(const std::optional<MeetingLiveTranscriptionSnapshot>& base = std::nullopt,
            const std::optional<MeetingTranscript>& document = std::nullopt) {
        return MeetingAudioJournal::recoverySnapshot(capture, base, document, "fallback-model",
                                                     folder.path() / "jobs", files);
    }

    static bool hasPending(const MeetingLiveTranscriptionSnapshot& snapshot,
                           const MeetingTranscriptionJob& job) {
        return std::any_of(snapshot.pendingJobs().begin(), snapshot.pendingJobs().end(),
                           [&](const auto& each) { return each.id() == job.id(); });
    }

    SessionID session = SessionID::random();
    MeetingCaptureArtifact capture;
    fs::path live = folder.path() / "jobs" / session.description();
    fs::path captureFolder = folder.path() / "capture";
    int count = 0;
};

TEST_F(MeetingAudioJournalRecoveryTest, BuildsFromFilesAloneWithoutRepairWhenThereIsNoJournal) {
    capture.systemAudio = trackFile("system.caf", 3);
    const auto segment = writeSegment(ArtifactID::random(), Track::system, Date(100), std::nullopt);
    const auto job = writeJob(live, Track::system, Date(101.5));
    journal::writeAtomically(live / "broken.result.json", "{not json");
    journal::writeAtomically(live / "vad-coverage.jsonl",
                             "{\"track\":\"system\",\"startedAt\":102,\"endedAt\":102.5}\n\n"
                             "{\"track\":\"system\",\"startedAt\":103,\"endedAt\":103}\n"
                             "garbage\n"
                             "{\"track\":\"microphone\",\"startedAt\":104,\"endedAt\":104.2}");

    const auto snapshot = recover();

    EXPECT_FALSE(snapshot.recoveryIncomplete());
    ASSERT_EQ(snapshot.segments().size(), 1u);
    EXPECT_EQ(snapshot.segments()[0], segment);
    ASSERT_EQ(snapshot.pendingJobs().size(), 1u);
    EXPECT_EQ(snapshot.pendingJobs()[0], job);
    EXPECT_EQ(snapshot.asrModelID(), "disk-model");
    EXPECT_EQ(snapshot.dictionaryRevision(), DictionarySnapshot::empty().revision);
    const std::vector<MeetingAudioCoverage> expected{{Track::system, Date(102), Date(102.5)},
                                                     {Track::microphone, Date(104), Date(104.2)},
                                                     {Track::system, Date(100), Date(101)},
                                                     {Track::system, Date(101.5), Date(102.5)}};
    EXPECT_EQ(snapshot.coverage(), expected);
}

TEST_F(MeetingAudioJournalRecoveryTest, JobsAreFinishedSettledOrPendingByWhatLiesBesideThem) {
    const auto utterance = ArtifactID::random();
    struct Case {
        const char* name;
        std::optional<State> segmentState; // a segment with the job's id
        bool plainSegment;
        const char* marker; // extension of a marker beside the audio, or null
        std::string markerBytes;
        bool pending;
        bool covered;
    };
    const Case cases[] = {
        {"committed segment finishes it", State::committed, false, nullptr, "", false, true},
        {"plain segment finishes it", std::nullopt, true, nullptr, "", false, true},
        {"draft segment leaves it pending", State::draft, false, nullptr, "", true, true},
        {"empty checked marker settles it", std::nullopt, false, "checked", "", false, true},
        {"empty no-text marker settles it", std::nullopt, false, "no-text", "", false, true},
        {"marker with content does not count", std::nullopt, false, "checked", "x", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(live);
        fs::create_directories(live);
        const auto job =
            writeJob(live, Track::microphone, Date(110), revision(utterance, 1, State::committed));
        if (c.segmentState) {
            writeSegment(job.id(), Track::microphone, Date(110),
                         revision(ArtifactID::random(), 1, *c.segmentState));
        } else if (c.plainSegment) {
            writeSegment(job.id(), Track::microphone, Date(110), std::nullopt);
        }
        // A draft of the same utterance that a settling job supersedes.
        writeSegment(ArtifactID::random(), Track::microphone, Date(110),
                     revision(utterance, 1, State::draft));
        if (c.marker) {
            journal::writeAtomically(job.audio.fileURL.path() + "." + c.marker, c.markerBytes);
        }

        const auto snapshot = recover();

        EXPECT_EQ(hasPending(snapshot, job), c.pending);
        const bool settled = c.marker && c.markerBytes.empty();
        const auto drafts = std::count_if(
            snapshot.segments().begin(), snapshot.segments().end(), [&](const auto& segment) {
                return segment.recognition && segment.recognition->utteranceID == utterance;
            });
        EXPECT_EQ(drafts, settled ? 0 : 1);
        const MeetingAudioCoverage jobSpan{Track::microphone, Date(110), Date(111)};
        EXPECT_EQ(std::count(snapshot.coverage().begin(), snapshot.coverage().end(), jobSpan) > 0,
                  c.covered);
    }
}

TEST_F(MeetingAudioJournalRecoveryTest, NewestRevisionWinsAndDraftsArePromotedOnDisk) {
    const auto a = ArtifactID::random();
    const auto b = ArtifactID::random();
    const auto older = writeJob(live, Track::system, Date(100), revision(a, 2, State::committed));
    const auto newer = writeJob(live, Track::system, Date(101), revision(a, 3, State::committed));
    const auto tieOne =
        writeJob(live, Track::microphone, Date(100), revision(b, 2, State::committed));
    const auto tieTwo =
        writeJob(live, Track::microphone, Date(101), revision(b, 2, State::committed));
    const auto draft =
        writeJob(live, Track::system, Date(105), revision(ArtifactID::random(), 4, State::draft));
    // Already pending from the live snapshot: read back from disk, it is not added twice.
    MeetingLiveTranscriptionSnapshot base(std::nullopt, false, session, "live-model", "rev", true,
                                          std::nullopt, std::nullopt, {}, {tieOne}, {}, {},
                                          std::nullopt, std::nullopt, {}, false, std::nullopt,
                                          std::nullopt, std::nullopt);

    const auto snapshot = recover(base);

    EXPECT_FALSE(hasPending(snapshot, older));
    EXPECT_TRUE(hasPending(snapshot, newer));
    EXPECT_TRUE(hasPending(snapshot, tieTwo));
    EXPECT_EQ(std::count_if(snapshot.pendingJobs().begin(), snapshot.pendingJobs().end(),
                            [&](const auto& each) { return each.id() == tieOne.id(); }),
              1);
    const auto promoted = std::find_if(snapshot.pendingJobs().begin(), snapshot.pendingJobs().end(),
                                       [&](const auto& each) { return each.id() == draft.id(); });
    ASSERT_NE(promoted, snapshot.pendingJobs().end());
    EXPECT_EQ(promoted->recognition->number, 5);
    EXPECT_EQ(promoted->recognition->state, State::committed);
    EXPECT_TRUE(promoted->recognition->isUtteranceEnd);
    const auto onDisk = decodeJSON<MeetingTranscriptionJob>(
        journal::readWholeFile(draft.audio.fileURL.path() + ".job.json"));
    EXPECT_EQ(onDisk, *promoted);
    EXPECT_EQ(snapshot.asrModelID(), "live-model");
    EXPECT_TRUE(snapshot.nativeVocabularyEnabled());
}

TEST_F(MeetingAudioJournalRecoveryTest, RecordsNamingFilesOutsideTheirFolderAreIgnored) {
    const fs::path outside = folder.path() / "elsewhere";
    fs::create_directories(outside);
    const fs::path escapee = outside / "victim.caf";
    struct Case {
        const char* name;
        fs::path audioPath;
    };
    const Case cases[] = {
        {"absolute path elsewhere", escapee},
        {"relative climb", live / ".." / ".." / "elsewhere" / "victim.caf"},
        {"link to a folder elsewhere", live / "link" / "victim.caf"},
    };
    fs::create_directory_symlink(outside, live / "link");
    journal::writeAtomically(escapee.string() + ".checked", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeetingTranscriptionJob job{Track::system, audio(c.audioPath, Date(100), 1),
                                    revision(ArtifactID::random(), 1, State::draft), std::nullopt};
        journal::writeAtomically(live / "stray.job.json", encodeJSON(job));

        const auto snapshot = recover();

        EXPECT_FALSE(hasPending(snapshot, job));
        EXPECT_TRUE(snapshot.coverage().empty());
        EXPECT_FALSE(fs::exists(escapee.string() + ".job.json"));
    }
}

TEST_F(MeetingAudioJournalRecoveryTest, RepairSkipsCoverageOfFailedTracksAndCompleteDocuments) {
    capture.systemAudio = trackFile("system.caf", 4);
    capture.microphoneAudio = trackFile("microphone.caf", 4);
    MeetingLiveTranscriptionSnapshot::TrackHealth health;
    health[Track::system] = MeetingLiveTrackHealth(
        Track::system, 1, 0, 0, {MeetingLiveTrackFailureReason::asrChunkFailed}, std::nullopt);
    health[Track::microphone] = MeetingLiveTrackHealth(
        Track::microphone, 1, 0, 0, {MeetingLiveTrackFailureReason::speechProducedNoTranscript},
        std::nullopt);
    const std::vector<MeetingAudioCoverage> everything{{Track::system, Date(100), Date(104)},
                                                       {Track::microphone, Date(100), Date(104)}};
    MeetingLiveTranscriptionSnapshot base(std::nullopt, false, session, "m", "r", false,
                                          std::nullopt, std::nullopt, {}, {}, everything, {},
                                          std::nullopt, std::nullopt, health, false, std::nullopt,
                                          std::nullopt, std::nullopt);

    const auto repaired = recover(base);
    EXPECT_FALSE(repaired.recoveryIncomplete());
    ASSERT_FALSE(repaired.pendingJobs().empty());
    for (const auto& job : repaired.pendingJobs()) {
        EXPECT_EQ(job.track, Track::system);
    }
    EXPECT_EQ(repaired.coverage(), std::vector<MeetingAudioCoverage>{everything[1]});

    MeetingTranscript complete;
    complete.transcriptionStatus = MeetingTranscriptionStatus::complete;
    fs::remove_all(live);
    const auto untouched = recover(base, complete);
    EXPECT_TRUE(untouched.pendingJobs().empty());
}

TEST_F(MeetingAudioJournalRecoveryTest, ConfigurationComesFromTheFirstSourceThatHasOne) {
    const auto configured = [](const std::string& model) {
        MeetingTranscriptionConfiguration configuration;
        configuration.asrModelID = model;
        configuration.dictionary.revision = model + "-dictionary";
        return configuration;
    };
    MeetingCaptureContext context;
    context.modelID = "context-model";
    context.diarizationModelID = "context-diarizer";
    struct Case {
        const char* name;
        bool base, document, sessionFile, context;
        std::string model;
    };
    const Case cases[] = {
        {"base wins over everything", true, true, true, true, "base-model"},
        {"document wins over the stored file", false, true, true, true, "document-model"},
        {"stored file wins over the context", false, false, true, true, "stored-model"},
        {"context is the last source", false, false, false, true, "context-model"},
        {"no source leaves the argument", false, false, false, false, "fallback-model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(live / "session.json");
        if (c.sessionFile) {
            journal::writeAtomically(live / "session.json", encodeJSON(configured("stored-model")));
        }
        capture.context = c.context ? std::optional(context) : std::nullopt;
        std::optional<MeetingLiveTranscriptionSnapshot> base;
        if (c.base) {
            base.emplace(configured("base-model"), false, session, "other", "r", false,
                         std::nullopt, std::nullopt, std::vector<MeetingLiveTranscriptSegment>{},
                         std::vector<MeetingTranscriptionJob>{},
                         std::vector<MeetingAudioCoverage>{}, std::vector<SpeakerTurn>{},
                         std::nullopt, std::nullopt,
                         MeetingLiveTranscriptionSnapshot::TrackHealth{}, false, std::nullopt,
                         std::nullopt, std::nullopt);
        }
        std::optional<MeetingTranscript> document;
        if (c.document) {
            document.emplace();
            document->configuration = configured("document-model");
        }

        const auto snapshot = recover(base, document);

        EXPECT_EQ(snapshot.asrModelID(), c.model);
        EXPECT_EQ(snapshot.configuration().has_value(), c.model != "fallback-model");
        if (!c.base && c.model != "fallback-model" && c.model != "context-model") {
            EXPECT_EQ(snapshot.dictionaryRevision(), c.model + "-dictionary");
        }
        EXPECT_EQ(snapshot.diarizationModelID(),
                  c.context ? std::optional<std::string>("context-diarizer") : std::nullopt);
    }
}

TEST_F(MeetingAudioJournalRecoveryTest, UnreadableTrackMarksTheRecoveryIncomplete) {
    capture.systemAudio = trackFile("system.caf", 2);
    journal::writeAtomically(captureFolder / "journal.json", "{}");
    auto damaged = audio(captureFolder / "microphone.caf", Date(100), 2);
    journal::writeAtomically(captureFolder / "microphone.caf", "not audio at all");
    capture.microphoneAudio = damaged;

    const auto snapshot = recover();

    EXPECT_TRUE(snapshot.recoveryIncomplete());
    EXPECT_TRUE(std::any_of(snapshot.pendingJobs().begin(), snapshot.pendingJobs().end(),
                            [](const auto& job) { return job.track == Track::system; }));
    ASSERT_TRUE(snapshot.recoveryFailure().has_value());
    EXPECT_EQ(snapshot.recoveryFailure()->track, Track::microphone);
}

} // namespace
} // namespace vell::testing
