// Repair jobs: the parts of a meeting's recorded audio that neither a transcript nor a pending
// job covers, cut into short files with a job record beside each.

#include "VellAudio/AudioFailures.hpp"
#include "VellAudio/Journal/JournalFileIO.hpp"
#include "VellAudio/Journal/MeetingAudioJournal.hpp"
#include "VellAudio/Journal/MeetingJournalFiles.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <cmath>
#include <system_error>

namespace vell {
namespace {

namespace fs = std::filesystem;
using Reason = DiagnosticCause::Reason;
using MeetingJournalFiles::framePosition;
using MeetingJournalFiles::Rounding;

constexpr std::int64_t bufferFrames = 8192;

struct Range {
    std::int64_t start;
    std::int64_t end;
};

struct RepairPolicy {
    double pieceSeconds = 14;
    double leftContext = 0;
    double rightContext = 0;
    bool valid = false;
};

// The frame of a coverage date within a chunk starting at `origin`.
std::int64_t frameOf(Date date, Date origin, double rate, std::int64_t length) {
    if (!std::isfinite(date.timeIntervalSinceReferenceDate())) {
        throw audioStorageFailure("Invalid audio recovery coverage.", Reason::storageCorrupt);
    }
    const double offset = date - origin;
    if (offset <= 0) {
        return 0;
    }
    if (!(offset * rate < static_cast<double>(length))) {
        return length;
    }
    return std::min(length, framePosition(offset * rate, Rounding::toNearestOrAwayFromZero));
}

std::vector<Range> uncoveredRanges(const MeetingTranscriptionJob& chunk, std::int64_t length,
                                   const std::vector<MeetingAudioCoverage>& excluding) {
    std::vector<Range> ranges{{0, length}};
    for (const auto& span : excluding) {
        if (span.track != chunk.track) {
            continue;
        }
        if (!std::isfinite(span.startedAt.timeIntervalSinceReferenceDate()) ||
            !std::isfinite(chunk.audio.startedAt.timeIntervalSinceReferenceDate()) || length < 0) {
            throw audioStorageFailure("Invalid audio recovery coverage.", Reason::storageCorrupt);
        }
        const double rate = chunk.audio.sampleRate;
        const std::int64_t from = frameOf(span.startedAt, chunk.audio.startedAt, rate, length);
        const std::int64_t to = frameOf(span.endedAt, chunk.audio.startedAt, rate, length);
        if (from >= to) {
            continue;
        }
        std::vector<Range> next;
        for (const Range& range : ranges) {
            if (range.start < to && from < range.end) {
                if (range.start < from) {
                    next.push_back({range.start, from});
                }
                if (to < range.end) {
                    next.push_back({to, range.end});
                }
            } else {
                next.push_back(range);
            }
        }
        ranges = std::move(next);
    }
    return ranges;
}

// A job already on disk is reused only when it really is this piece's job: it must name this
// piece's file inside the folder, on the chunk's track and session. Anything else is cut again.
std::optional<MeetingTranscriptionJob> reusableJob(const fs::path& jobURL, const fs::path& fileURL,
                                                   const MeetingTranscriptionJob& chunk,
                                                   const fs::path& directory) {
    try {
        MeetingJournalFiles::requireContained(jobURL, directory);
        MeetingJournalFiles::requireContained(fileURL, directory);
        if (!fs::is_regular_file(fs::symlink_status(fileURL))) {
            return std::nullopt;
        }
        JSONDecodingOptions options;
        options.dates = JSONDateDecoding::secondsSinceReferenceDate;
        auto job = decodeJSON<MeetingTranscriptionJob>(journal::readWholeFile(jobURL), options);
        if (!job.audio.fileURL.isFileURL() || fs::path(job.audio.fileURL.path()) != fileURL ||
            job.track != chunk.track || !(job.audio.sessionID == chunk.audio.sessionID)) {
            return std::nullopt;
        }
        return job;
    } catch (...) {
        return std::nullopt;
    }
}

MeetingTranscriptionJob cutPiece(const MeetingTranscriptionJob& chunk,
                                 platform::AudioFileReader& reader, Range piece,
                                 std::int64_t length, std::int64_t leftFrames,
                                 std::int64_t rightFrames, const RepairPolicy& policy,
                                 const fs::path& fileURL, const fs::path& jobURL,
                                 platform::AudioFiles& files) {
    const double rate = chunk.audio.sampleRate;
    fs::create_directories(fileURL.parent_path());
    const std::uint32_t channels = std::max<std::uint32_t>(reader.channelCount(), 1);
    auto writer = files.createWriter(fileURL, {platform::AudioContainer::caf, reader.sampleRate(),
                                               channels, platform::AudioSampleType::float32});
    std::vector<float> buffer(static_cast<std::size_t>(bufferFrames) * channels);
    const std::int64_t windowStart = std::max<std::int64_t>(0, piece.start - leftFrames);
    const std::int64_t windowEnd = piece.end + std::min(rightFrames, length - piece.end);
    reader.seek(windowStart);
    std::int64_t position = windowStart;
    while (position < windowEnd) {
        const auto want = static_cast<std::size_t>(std::min(windowEnd - position, bufferFrames));
        const std::size_t got = reader.read(std::span<float>(buffer.data(), want * channels));
        if (got == 0) {
            throw audioStorageFailure("The recovery audio ended unexpectedly.",
                                      Reason::audioReadFailed);
        }
        writer->write(std::span<const float>(buffer.data(), got * channels));
        position += static_cast<std::int64_t>(got);
    }
    writer->close();

    MeetingTranscriptionJob job;
    job.track = chunk.track;
    job.audio.id = ArtifactID::random();
    job.audio.sessionID = chunk.audio.sessionID;
    job.audio.fileURL = URL::fileURL(fileURL.string());
    job.audio.startedAt = chunk.audio.startedAt + static_cast<double>(windowStart) / rate;
    job.audio.duration = static_cast<double>(windowEnd - windowStart) / rate;
    job.audio.sampleRate = rate;
    job.audio.channelCount = 1;
    if (policy.valid) {
        MeetingRecognitionRevision revision;
        revision.utteranceID = ArtifactID::random();
        revision.number = 1;
        revision.state = MeetingTextState::committed;
        revision.content.start = static_cast<double>(piece.start - windowStart) / rate;
        revision.content.end = static_cast<double>(piece.end - windowStart) / rate;
        revision.isUtteranceEnd = piece.end == length;
        job.recognition = revision;
        job.requiresSpeechCheck = true;
    }
    journal::writeAtomically(jobURL, encodeJSON(job));
    return job;
}

} // namespace

std::vector<MeetingTranscriptionJob> MeetingAudioJournal::repairJobs(
    const Manifest& manifest, const std::vector<MeetingAudioCoverage>& excluding,
    const fs::path& directory, const std::optional<MeetingRecognitionPolicy>& recognitionPolicy,
    const std::function<void(const MeetingStageFailure&)>& onFailure, platform::AudioFiles& files) {
    RepairPolicy policy;
    if (recognitionPolicy && recognitionPolicy->isValid()) {
        policy = {recognitionPolicy->contentDuration, recognitionPolicy->leftContext,
                  recognitionPolicy->rightContext, true};
    }
    const std::string suffix = policy.valid ? "-context" : "";
    const auto report = [&](const MeetingTranscriptionJob& chunk, const std::exception_ptr& error) {
        onFailure(MeetingStageFailure{causeAtStage(Reason::recoveryJobFailed, error), std::nullopt,
                                      chunk.track});
    };

    std::vector<MeetingTranscriptionJob> jobs;
    for (const auto& chunk : manifest.chunks) {
        const double rate = chunk.audio.sampleRate;
        std::unique_ptr<platform::AudioFileReader> reader;
        std::vector<Range> pieces;
        std::int64_t length = 0;
        std::int64_t minimum = 0;
        std::int64_t leftFrames = 0;
        std::int64_t rightFrames = 0;
        try {
            if (!std::isfinite(chunk.audio.startedAt.timeIntervalSinceReferenceDate()) ||
                !std::isfinite(rate) || !(rate > 0)) {
                throw audioStorageFailure("Invalid audio recovery timing.", Reason::storageCorrupt);
            }
            reader = files.openReader(chunk.audio.fileURL.path());
            length = reader->frameCount();
            const auto ranges = uncoveredRanges(chunk, length, excluding);
            const std::int64_t pieceFrames =
                framePosition(policy.pieceSeconds * rate, Rounding::towardZero);
            if (pieceFrames < 1) {
                throw audioStorageFailure("Invalid audio recovery rate.",
                                          Reason::audioFormatInvalid);
            }
            minimum = framePosition(rate * 0.02, Rounding::towardZero);
            leftFrames = framePosition(policy.leftContext * rate, Rounding::towardZero);
            rightFrames = framePosition(policy.rightContext * rate, Rounding::towardZero);
            for (const Range& range : ranges) {
                for (std::int64_t start = range.start; start < range.end; start += pieceFrames) {
                    pieces.push_back({start, std::min(range.end, start + pieceFrames)});
                }
            }
        } catch (...) {
            report(chunk, std::current_exception());
            continue;
        }
        for (const Range& piece : pieces) {
            if (piece.end - piece.start < minimum) {
                continue;
            }
            const std::string name = chunk.audio.id.rawValue.description() + "-repair-" +
                                     std::to_string(piece.start) + "-" + std::to_string(piece.end) +
                                     suffix + ".caf";
            const fs::path fileURL = directory / name;
            const fs::path jobURL = directory / (name + ".job.json");
            if (auto reused = reusableJob(jobURL, fileURL, chunk, directory)) {
                jobs.push_back(std::move(*reused));
                continue;
            }
            try {
                jobs.push_back(cutPiece(chunk, *reader, piece, length, leftFrames, rightFrames,
                                        policy, fileURL, jobURL, files));
            } catch (...) {
                std::error_code ignored;
                fs::remove(fileURL, ignored);
                fs::remove(jobURL, ignored);
                report(chunk, std::current_exception());
            }
        }
    }
    return jobs;
}

} // namespace vell
