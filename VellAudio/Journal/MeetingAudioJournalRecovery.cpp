// The recovery snapshot: a meeting's live transcription state rebuilt from whatever its live
// transcriber, its analysis and its journal left on disk, with repair jobs for the rest.
//
// Every input here is a file another run wrote, possibly half-written or tampered with, so each
// one is read on its own and skipped when it fails. A job record names its audio file by URL;
// that URL is trusted only when it lies directly inside the folder the record was read from, so
// markers beside it and the record written back stay in that folder too.

#include "VellAudio/Journal/JournalFileIO.hpp"
#include "VellAudio/Journal/MeetingAudioJournal.hpp"
#include "VellAudio/Journal/MeetingJournalFiles.hpp"
#include "VellCore/Dictation/MeetingLiveTranscriptionSnapshot.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

namespace vell {
namespace {

namespace fs = std::filesystem;
using Failure = MeetingLiveTrackFailureReason;

struct Entry {
    fs::path file;
    fs::path folder;
};

struct PendingJob {
    MeetingTranscriptionJob job;
    // The folder the record was read from; absent for jobs handed over in memory.
    std::optional<fs::path> folder;
};

bool isRecoveryFailure(Failure reason) {
    switch (reason) {
    case Failure::modelPreparationFailed:
    case Failure::vadProcessingFailed:
    case Failure::vadFlushFailed:
    case Failure::asrChunkFailed:
    case Failure::resultPersistenceFailed:
    case Failure::microphoneSourceChanged:
        return true;
    default:
        return false;
    }
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void list(const fs::path& folder, std::vector<Entry>& entries) {
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) {
        return;
    }
    for (; iterator != fs::directory_iterator(); iterator.increment(error)) {
        if (error) {
            return;
        }
        entries.push_back({iterator->path(), folder});
    }
}

template <class T> std::optional<T> readRecord(const fs::path& file) {
    try {
        return decodeJSON<T>(journal::readWholeFile(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<fs::path> filePath(const URL& url) {
    if (!url.isFileURL()) {
        return std::nullopt;
    }
    return fs::path(url.path());
}

bool contained(const fs::path& file, const fs::path& folder) {
    try {
        MeetingJournalFiles::requireContained(file, folder);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool isEmptyMarker(const fs::path& marker, const fs::path& folder) {
    if (!contained(marker, folder)) {
        return false;
    }
    std::error_code error;
    if (!fs::is_regular_file(marker, error) || error) {
        return false;
    }
    const auto size = fs::file_size(marker, error);
    return !error && size == 0;
}

bool isCommittedOrPlain(const MeetingLiveTranscriptSegment& segment) {
    return !segment.recognition || segment.recognition->state == MeetingTextState::committed;
}

MeetingAudioCoverage span(MeetingAudioTrackKind track, Date startedAt, double duration,
                          const std::optional<MeetingRecognitionRevision>& recognition) {
    const double start = recognition ? recognition->content.start : 0;
    const double end = recognition ? recognition->content.end : duration;
    return {track, startedAt + start, startedAt + end};
}

MeetingAudioCoverage span(const MeetingLiveTranscriptSegment& segment) {
    return span(segment.track, segment.startedAt, segment.duration, segment.recognition);
}

MeetingAudioCoverage span(const MeetingTranscriptionJob& job) {
    return span(job.track, job.audio.startedAt, job.audio.duration, job.recognition);
}

bool sameUtterance(MeetingAudioTrackKind trackA, const std::optional<MeetingRecognitionRevision>& a,
                   MeetingAudioTrackKind trackB,
                   const std::optional<MeetingRecognitionRevision>& b) {
    return a && b && trackA == trackB && a->utteranceID == b->utteranceID;
}

std::vector<MeetingAudioCoverage> readCoverageLines(const fs::path& file) {
    std::vector<MeetingAudioCoverage> result;
    std::string text;
    try {
        text = journal::readWholeFile(file);
    } catch (const std::exception&) {
        return result;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            try {
                auto coverage = decodeJSON<MeetingAudioCoverage>(
                    std::string_view(text).substr(start, end - start));
                const double from = coverage.startedAt.timeIntervalSinceReferenceDate();
                const double to = coverage.endedAt.timeIntervalSinceReferenceDate();
                if (std::isfinite(from) && std::isfinite(to) && to > from) {
                    result.push_back(coverage);
                }
            } catch (const std::exception&) {
            }
        }
        start = end + 1;
    }
    return result;
}

using Base = std::optional<MeetingLiveTranscriptionSnapshot>;
using Document = std::optional<MeetingTranscript>;

// The configuration: the live state's, else the document's, else the one the live transcriber
// stored, else the capture context's.
std::optional<MeetingTranscriptionConfiguration>
recoveredConfiguration(const MeetingCaptureArtifact& capture, const Base& base,
                       const Document& document, const fs::path& liveFolder) {
    const auto stored = readRecord<MeetingTranscriptionConfiguration>(liveFolder / "session.json");
    if (base && base->configuration()) {
        return base->configuration();
    }
    if (document && document->configuration) {
        return document->configuration;
    }
    if (stored) {
        return stored;
    }
    if (capture.context) {
        return capture.context->transcriptionConfiguration();
    }
    return std::nullopt;
}

struct Listing {
    std::vector<Entry> entries;
    // The folders listed, the live chunk folder first.
    std::vector<fs::path> folders;
};

// Every entry of the live chunk folder, the track folders and their repair subfolders, each
// file once.
Listing listJournalFolders(const fs::path& liveFolder,
                           const std::vector<MeetingTranscriptionJob>& tracks) {
    Listing listing{{}, {liveFolder}};
    list(liveFolder, listing.entries);
    for (const auto& track : tracks) {
        const auto file = filePath(track.audio.fileURL);
        if (!file) {
            continue;
        }
        const fs::path folder = file->parent_path();
        for (const fs::path& each : {folder, folder / "transcription-repair"}) {
            if (std::find(listing.folders.begin(), listing.folders.end(), each) !=
                listing.folders.end()) {
                continue;
            }
            listing.folders.push_back(each);
            list(each, listing.entries);
        }
    }
    std::set<fs::path> seen;
    std::erase_if(listing.entries, [&](const Entry& entry) {
        return !seen.insert(entry.file.lexically_normal()).second;
    });
    return listing;
}

// The pending jobs the recovery starts from: the live state's, handed over in memory.
std::vector<PendingJob> startingJobs(const Base& base) {
    std::vector<PendingJob> pending;
    if (base) {
        for (const auto& job : base->pendingJobs()) {
            pending.push_back({job, std::nullopt});
        }
    }
    return pending;
}

// The segments the recovery starts from (the live state's, else the document's) with every
// readable result record of the folders merged in.
MeetingTranscript mergedTranscript(const MeetingCaptureArtifact& capture, const Base& base,
                                   const Document& document, const std::vector<Entry>& entries) {
    std::vector<MeetingLiveTranscriptSegment> segments;
    if (base) {
        segments = base->segments();
    } else if (document) {
        segments = document->sources;
    }
    for (const Entry& entry : entries) {
        if (endsWith(entry.file.filename().string(), ".result.json")) {
            if (auto segment = readRecord<MeetingLiveTranscriptSegment>(entry.file)) {
                segments.push_back(std::move(*segment));
            }
        }
    }
    return MeetingTranscript(MeetingTranscript::Contents{.sessionID = capture.sessionID,
                                                         .startedAt = capture.startedAt,
                                                         .sources = std::move(segments)});
}

// Reads the job records of the folders. A job whose audio is marked checked or without text is
// settled: its drafts go, its audio counts as covered, and it leaves the pending list. Any other
// job not yet answered by a committed segment joins the pending list once.
void readJobRecords(const std::vector<Entry>& entries, MeetingTranscript& working,
                    std::vector<PendingJob>& pending, std::vector<MeetingTranscriptionJob>& settled,
                    std::vector<MeetingAudioCoverage>& fileCoverage) {
    for (const Entry& entry : entries) {
        if (!endsWith(entry.file.filename().string(), ".job.json")) {
            continue;
        }
        auto job = readRecord<MeetingTranscriptionJob>(entry.file);
        if (!job) {
            continue;
        }
        const auto audio = filePath(job->audio.fileURL);
        if (!audio || !contained(*audio, entry.folder)) {
            continue;
        }
        const bool finished =
            std::any_of(working.sources.begin(), working.sources.end(), [&](const auto& segment) {
                return segment.id == job->id() && isCommittedOrPlain(segment);
            });
        if (finished) {
            continue;
        }
        const fs::path checked = fs::path(audio->string() + ".checked");
        const fs::path noText = fs::path(audio->string() + ".no-text");
        if (isEmptyMarker(checked, entry.folder) || isEmptyMarker(noText, entry.folder)) {
            std::erase_if(pending,
                          [&](const PendingJob& each) { return each.job.id() == job->id(); });
            settled.push_back(*job);
            working.discardDrafts(*job);
            fileCoverage.push_back(span(*job));
            continue;
        }
        const bool known = std::any_of(pending.begin(), pending.end(), [&](const PendingJob& each) {
            return each.job.id() == job->id();
        });
        if (!known) {
            pending.push_back({std::move(*job), entry.folder});
        }
    }
}

// Drops the pending jobs a settled job of a later revision supersedes, those a segment already
// answers, and those a later pending revision of the same utterance replaces.
void dropAnsweredJobs(std::vector<PendingJob>& pending,
                      const std::vector<MeetingTranscriptionJob>& settled,
                      const MeetingTranscript& working) {
    std::erase_if(pending, [&](const PendingJob& each) {
        const auto& job = each.job;
        const bool superseded = std::any_of(settled.begin(), settled.end(), [&](const auto& s) {
            return sameUtterance(s.track, s.recognition, job.track, job.recognition) &&
                   s.recognition->number >= job.recognition->number;
        });
        const bool answered =
            std::any_of(working.sources.begin(), working.sources.end(), [&](const auto& g) {
                return (g.id == job.id() && isCommittedOrPlain(g)) ||
                       (sameUtterance(g.track, g.recognition, job.track, job.recognition) &&
                        g.recognition->state == MeetingTextState::committed);
            });
        return superseded || answered;
    });
    const auto before = pending;
    std::erase_if(pending, [&](const PendingJob& each) {
        return std::any_of(before.begin(), before.end(), [&](const PendingJob& other) {
            return sameUtterance(other.job.track, other.job.recognition, each.job.track,
                                 each.job.recognition) &&
                   other.job.recognition->number > each.job.recognition->number;
        });
    });
}

// A pending draft becomes the committed end of its utterance, and every pending job with a
// recognition is written back beside its audio: a record read from disk only into its own
// folder, one handed over in memory only into a folder this meeting owns.
void commitPendingJobs(std::vector<PendingJob>& pending, const std::vector<fs::path>& folders) {
    for (PendingJob& each : pending) {
        auto& recognition = each.job.recognition;
        if (recognition && recognition->state == MeetingTextState::draft) {
            recognition->number += 1;
            recognition->state = MeetingTextState::committed;
            recognition->isUtteranceEnd = true;
        }
        if (!recognition) {
            continue;
        }
        const auto audio = filePath(each.job.audio.fileURL);
        if (!audio) {
            continue;
        }
        const fs::path target = fs::path(audio->string() + ".job.json");
        const bool allowed =
            each.folder ? contained(target, *each.folder)
                        : std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) {
                              return contained(target, folder);
                          });
        if (!allowed) {
            continue;
        }
        try {
            journal::writeAtomically(target, encodeJSON(each.job));
        } catch (const std::exception&) {
        }
    }
}

// The audio already covered: the live state's coverage of tracks without a recovery failure,
// the recorded coverage, committed segments and pending jobs.
std::vector<MeetingAudioCoverage>
recoveredCoverage(const Base& base, const std::vector<MeetingAudioCoverage>& fileCoverage,
                  const MeetingTranscript& working, const std::vector<PendingJob>& pending) {
    std::vector<MeetingAudioCoverage> coverage;
    if (base) {
        for (const auto& each : base->coverage()) {
            const auto health = base->trackHealth().find(each.track);
            const bool failed = health != base->trackHealth().end() &&
                                std::any_of(health->second.failureReasons.begin(),
                                            health->second.failureReasons.end(), isRecoveryFailure);
            if (!failed) {
                coverage.push_back(each);
            }
        }
    }
    coverage.insert(coverage.end(), fileCoverage.begin(), fileCoverage.end());
    for (const auto& segment : working.sources) {
        if (isCommittedOrPlain(segment)) {
            coverage.push_back(span(segment));
        }
    }
    for (const auto& each : pending) {
        coverage.push_back(span(each.job));
    }
    return coverage;
}

// Whether audio nothing covers gets repair jobs: not for a completed transcript, and without
// any saved state only when the primary track's folder holds a journal.
bool needsRepair(const MeetingCaptureArtifact& capture, const Base& base,
                 const Document& document) {
    if (document && document->transcriptionStatus == MeetingTranscriptionStatus::complete) {
        return false;
    }
    if (base || document) {
        return true;
    }
    const auto primary = capture.primaryAudio();
    const auto primaryFile = primary ? filePath(primary->fileURL) : std::nullopt;
    std::error_code error;
    return primaryFile && fs::exists(primaryFile->parent_path() / "journal.json", error);
}

struct Repair {
    std::vector<MeetingTranscriptionJob> jobs;
    bool incomplete = false;
    // The first reportable failure.
    std::optional<MeetingStageFailure> failure;
};

// Repair jobs for the tracks' audio that `coverage` leaves out, in the live chunk folder.
Repair repairUncovered(const MeetingCaptureArtifact& capture,
                       std::vector<MeetingTranscriptionJob> tracks,
                       const std::vector<MeetingAudioCoverage>& coverage,
                       const fs::path& liveFolder,
                       const std::optional<MeetingTranscriptionConfiguration>& configuration,
                       platform::AudioFiles& files) {
    MeetingAudioJournal::Manifest manifest;
    manifest.sessionID = capture.sessionID;
    manifest.startedAt = capture.startedAt;
    manifest.chunks = std::move(tracks);
    std::optional<MeetingRecognitionPolicy> policy;
    if (configuration) {
        policy = configuration->recognitionPolicy;
    }
    Repair repair;
    repair.jobs = MeetingAudioJournal::repairJobs(
        manifest, coverage, liveFolder, policy,
        [&](const MeetingStageFailure& failure) {
            repair.incomplete = true;
            if (!repair.failure && failure.cause.isReportable()) {
                repair.failure = failure;
            }
        },
        files);
    return repair;
}

// The model: the configuration's, else the live state's, else the first segment's, else the
// caller's.
std::string recoveredModelID(const std::optional<MeetingTranscriptionConfiguration>& configuration,
                             const Base& base, const MeetingTranscript& working,
                             const std::string& asrModelID) {
    if (configuration) {
        return configuration->asrModelID;
    }
    if (base) {
        return base->asrModelID();
    }
    if (!working.sources.empty()) {
        return working.sources.front().transcript.modelID;
    }
    return asrModelID;
}

struct Speakers {
    std::vector<SpeakerTurn> evidence;
    std::optional<MeetingSpeakerStatus> status;
    std::optional<std::string> diarizationModelID;
};

// The speaker state: the live state's over the document's over the capture context's.
Speakers recoveredSpeakers(const MeetingCaptureArtifact& capture, const Base& base,
                           const Document& document) {
    Speakers speakers;
    if (capture.context) {
        speakers.diarizationModelID = capture.context->diarizationModelID;
    }
    if (document) {
        speakers.evidence = document->speakerEvidence;
        speakers.status = document->speakerStatus;
        if (document->diarizationModelID) {
            speakers.diarizationModelID = document->diarizationModelID;
        }
    }
    if (base) {
        speakers.evidence = base->speakerEvidence();
        if (base->speakerStatus()) {
            speakers.status = base->speakerStatus();
        }
        if (base->diarizationModelID()) {
            speakers.diarizationModelID = base->diarizationModelID();
        }
    }
    return speakers;
}

} // namespace

MeetingLiveTranscriptionSnapshot
MeetingAudioJournal::recoverySnapshot(const MeetingCaptureArtifact& capture,
                                      const std::optional<MeetingLiveTranscriptionSnapshot>& base,
                                      const std::optional<MeetingTranscript>& document,
                                      const std::string& asrModelID, const fs::path& jobsDirectory,
                                      platform::AudioFiles& files) {
    const fs::path liveFolder = jobsDirectory / capture.sessionID.description();
    const auto configuration = recoveredConfiguration(capture, base, document, liveFolder);
    const auto tracks = capture.audioTracks();
    const Listing listing = listJournalFolders(liveFolder, tracks);

    std::vector<PendingJob> pending = startingJobs(base);
    MeetingTranscript working = mergedTranscript(capture, base, document, listing.entries);
    std::vector<MeetingAudioCoverage> fileCoverage =
        readCoverageLines(liveFolder / "vad-coverage.jsonl");
    std::vector<MeetingTranscriptionJob> settled;
    readJobRecords(listing.entries, working, pending, settled, fileCoverage);
    dropAnsweredJobs(pending, settled, working);
    commitPendingJobs(pending, listing.folders);

    std::vector<MeetingAudioCoverage> coverage =
        recoveredCoverage(base, fileCoverage, working, pending);
    std::vector<MeetingTranscriptionJob> pendingJobs;
    for (auto& each : pending) {
        pendingJobs.push_back(std::move(each.job));
    }
    Repair repair;
    if (needsRepair(capture, base, document)) {
        repair = repairUncovered(capture, tracks, coverage, liveFolder, configuration, files);
        pendingJobs.insert(pendingJobs.end(), repair.jobs.begin(), repair.jobs.end());
    }

    std::string dictionaryRevision = DictionarySnapshot::empty().revision;
    std::optional<DictionarySnapshot> dictionary = DictionarySnapshot::empty();
    if (configuration) {
        dictionaryRevision = configuration->dictionary.revision;
        dictionary = configuration->dictionary;
    }
    if (base) {
        dictionaryRevision = base->dictionaryRevision();
        if (base->dictionary()) {
            dictionary = base->dictionary();
        }
    }
    Speakers speakers = recoveredSpeakers(capture, base, document);
    auto microphoneProcessing = capture.microphoneProcessing;
    if (base && base->microphoneProcessing()) {
        microphoneProcessing = base->microphoneProcessing();
    }
    return MeetingLiveTranscriptionSnapshot(
        configuration, repair.incomplete, capture.sessionID,
        recoveredModelID(configuration, base, working, asrModelID), dictionaryRevision,
        base ? base->nativeVocabularyEnabled() : false,
        base ? base->vocabularyPlan() : std::nullopt, dictionary, working.sources,
        std::move(pendingJobs), std::move(coverage), std::move(speakers.evidence), speakers.status,
        speakers.diarizationModelID,
        base ? base->trackHealth() : MeetingLiveTranscriptionSnapshot::TrackHealth{},
        base ? base->hadDiscontinuity() : false, microphoneProcessing, std::nullopt,
        repair.failure);
}

} // namespace vell
