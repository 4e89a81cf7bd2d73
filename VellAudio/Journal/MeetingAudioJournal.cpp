#include "VellAudio/Journal/MeetingAudioJournal.hpp"
#include "VellAudio/AudioFailures.hpp"

#include "VellAudio/Journal/JournalFileIO.hpp"
#include "VellAudio/Journal/MeetingJournalFiles.hpp"
#include "VellAudio/Microphone/CaptureQueue.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vell {
namespace {

namespace fs = std::filesystem;
using Reason = DiagnosticCause::Reason;

constexpr const char* manifestName = "journal.json";
constexpr const char* windowJournalName = "journal-windows.jsonl";

// The manifest's fields other than "chunks", which are coded as window records.
struct ManifestFields {
    const MeetingAudioJournal::Manifest* source = nullptr;
    MeetingAudioJournal::Manifest* target = nullptr;
};

void encode(JSONEncoder& e, const ManifestFields& fields) {
    const auto& m = *fields.source;
    e.field("sessionID", m.sessionID);
    e.field("startedAt", m.startedAt);
    e.field("droppedFrames", m.droppedFrames);
    e.field("microphoneProcessing", m.microphoneProcessing);
    e.field("interruptedTracks", m.interruptedTracks);
    e.field("context", m.context);
    e.field("pauses", m.pauses);
}

void decode(const JSONDecoder& d, ManifestFields& fields) {
    auto& m = *fields.target;
    d.field("sessionID", m.sessionID);
    d.field("startedAt", m.startedAt);
    d.field("droppedFrames", m.droppedFrames);
    d.field("microphoneProcessing", m.microphoneProcessing);
    d.field("interruptedTracks", m.interruptedTracks);
    d.field("context", m.context);
    d.field("pauses", m.pauses);
}

} // namespace

struct MeetingAudioJournal::OpenChunk {
    UUID id;
    MeetingAudioTrackKind track;
    Date startedAt;
    fs::path url;
    std::unique_ptr<platform::AudioFileWriter> file;
    std::int64_t frames = 0;

    double sampleRate() const { return file->format().sampleRate; }
};

std::string MeetingAudioJournal::encodeManifest(const Manifest& manifest) {
    nlohmann::json tree;
    encodeJSONValue(ManifestFields{&manifest, nullptr}, tree);
    tree["chunks"] = nlohmann::json::array();
    for (const auto& chunk : manifest.chunks) {
        tree["chunks"].push_back(
            nlohmann::json::parse(MeetingJournalFiles::encodeWindowRecord(chunk)));
    }
    return writeJSON(tree);
}

MeetingAudioJournal::Manifest MeetingAudioJournal::decodeManifest(std::string_view text) {
    Manifest manifest;
    JSONDecodingOptions options;
    options.dates = JSONDateDecoding::secondsSinceReferenceDate;
    ManifestFields fields{nullptr, &manifest};
    JSONDecodingRoot root(text, options); // text that is not JSON fails here
    decode(root.decoder(), fields);
    const nlohmann::json tree = nlohmann::json::parse(text);
    const auto chunks = tree.find("chunks");
    if (chunks == tree.end() || !chunks->is_array()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, {}, "No value for key \"chunks\".");
    }
    for (const auto& chunk : *chunks) {
        manifest.chunks.push_back(MeetingJournalFiles::decodeWindowRecord(chunk.dump()).job);
    }
    return manifest;
}

MeetingAudioJournal::MeetingAudioJournal(fs::path directory, SessionID sessionID, Date startedAt,
                                         std::optional<MeetingCaptureContext> context,
                                         platform::AudioFiles& files)
    : directory_(std::move(directory)), files_(files) {
    manifest_.sessionID = sessionID;
    manifest_.startedAt = startedAt;
    manifest_.context = std::move(context);
    fs::create_directories(directory_);
    const fs::path windows = directory_ / windowJournalName;
    const int fd = ::open(windows.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw audioStorageFailure("The meeting recovery index could not be created.",
                                  Reason::storageWriteFailed);
    }
    ::close(fd);
    windowJournal_ = std::make_unique<journal::LineFile>(windows);
    saveManifest();
    // A job-only queue: frames reach it as jobs, not through its audio ring.
    queue_ =
        std::make_unique<CaptureQueue>([](std::span<const float>, std::optional<double>) {}, 1, 1);
}

MeetingAudioJournal::~MeetingAudioJournal() {
    queue_.reset();
}

void MeetingAudioJournal::receive(const MeetingAudioFrame& frame) {
    std::lock_guard guard(lock_);
    if (closed_ || pendingFrames_ >= maximumPendingFrames) {
        ++dropped_;
        return;
    }
    ++pendingFrames_;
    queue_->post([this, frame] {
        try {
            append(frame);
        } catch (...) {
            failure_ = std::current_exception();
            recordFailure(failure_, frame.track());
            std::lock_guard inner(lock_);
            ++dropped_;
        }
        std::lock_guard inner(lock_);
        --pendingFrames_;
    });
}

void MeetingAudioJournal::record(std::vector<MeetingRecordingPause> pauses) {
    std::lock_guard guard(lock_);
    if (closed_) {
        return;
    }
    queue_->post([this, pauses = std::move(pauses)] {
        manifest_.pauses = pauses.empty() ? std::nullopt : std::optional(pauses);
        try {
            saveManifest();
        } catch (...) {
            failure_ = std::current_exception();
        }
    });
}

void MeetingAudioJournal::append(const MeetingAudioFrame& frame) {
    switch (frame.event()) {
    case MeetingAudioFrameEvent::sourceStopped: {
        auto tracks = manifest_.interruptedTracks.value_or(std::set<MeetingAudioTrackKind>{});
        tracks.insert(frame.track());
        manifest_.interruptedTracks = tracks;
        saveManifest();
        return;
    }
    case MeetingAudioFrameEvent::paused:
        closeChunk(frame.track());
        return;
    case MeetingAudioFrameEvent::samples:
        appendSamples(frame);
        return;
    }
}

void MeetingAudioJournal::appendSamples(const MeetingAudioFrame& frame) {
    if (frame.track() == MeetingAudioTrackKind::microphone &&
        frame.microphoneProcessing() != manifest_.microphoneProcessing) {
        manifest_.microphoneProcessing = frame.microphoneProcessing();
        saveManifest();
    }
    const double rate = frame.sampleRate();
    const auto samples = frame.samples();
    if (!std::isfinite(rate) || !(rate > 0) || samples.empty()) {
        return;
    }
    const MeetingAudioTrackKind track = frame.track();
    if (auto found = open_.find(track); found != open_.end()) {
        const OpenChunk& chunk = *found->second;
        const Date expectedEnd =
            chunk.startedAt + static_cast<double>(chunk.frames) / chunk.sampleRate();
        if (std::fabs(expectedEnd - frame.capturedAt()) > continuityTolerance ||
            chunk.sampleRate() != rate) {
            closeChunk(track);
        }
    }
    const auto capacity = static_cast<std::int64_t>(rate * windowSeconds);
    std::size_t offset = 0;
    while (offset < samples.size()) {
        if (!open_.contains(track)) {
            openChunk(track, rate, frame.capturedAt() + static_cast<double>(offset) / rate);
        }
        OpenChunk& chunk = *open_.at(track);
        const auto count = std::min<std::size_t>(static_cast<std::size_t>(capacity - chunk.frames),
                                                 samples.size() - offset);
        chunk.file->write(samples.subspan(offset, count));
        chunk.frames += static_cast<std::int64_t>(count);
        offset += count;
        if (chunk.frames >= capacity) {
            closeChunk(track);
        }
    }
}

void MeetingAudioJournal::openChunk(MeetingAudioTrackKind track, double sampleRate,
                                    Date startedAt) {
    auto chunk = std::make_unique<OpenChunk>();
    chunk->id = UUID::random();
    chunk->track = track;
    chunk->startedAt = startedAt;
    MeetingTranscriptionJob record;
    record.track = track;
    record.audio.id = ArtifactID{chunk->id};
    record.audio.sessionID = manifest_.sessionID;
    record.audio.startedAt = startedAt;
    record.audio.duration = 0;
    record.audio.sampleRate = sampleRate;
    record.audio.channelCount = 1;
    const std::string name = MeetingJournalFiles::filename(record);
    chunk->url = directory_ / name;
    if (!(sampleRate >= 1)) {
        throw audioStorageFailure("Invalid meeting audio format.", Reason::audioFormatInvalid);
    }
    // The sidecar lands before the audio file, so an audio file never exists unnamed.
    journal::writeAtomically(directory_ / (name + ".window.json"),
                             MeetingJournalFiles::encodeWindowRecord(record));
    chunk->file = files_.createWriter(chunk->url, {platform::AudioContainer::caf, sampleRate, 1,
                                                   platform::AudioSampleType::int16});
    open_[track] = std::move(chunk);
}

void MeetingAudioJournal::closeChunk(MeetingAudioTrackKind track) {
    auto found = open_.find(track);
    if (found == open_.end()) {
        return;
    }
    std::unique_ptr<OpenChunk> chunk = std::move(found->second);
    open_.erase(found);
    MeetingTranscriptionJob record;
    record.track = track;
    record.audio.id = ArtifactID{chunk->id};
    record.audio.sessionID = manifest_.sessionID;
    record.audio.fileURL = URL::fileURL(chunk->url.string());
    record.audio.startedAt = chunk->startedAt;
    record.audio.sampleRate = chunk->sampleRate();
    record.audio.duration = static_cast<double>(chunk->frames) / record.audio.sampleRate;
    record.audio.channelCount = 1;
    chunk->file->close();
    const std::string line = MeetingJournalFiles::encodeWindowRecord(record) + "\n";
    manifest_.chunks.push_back(record);
    windowJournal_->append(line);
    std::error_code ignored;
    fs::remove(directory_ / (chunk->url.filename().string() + ".window.json"), ignored);
}

void MeetingAudioJournal::saveManifest() {
    Manifest copy = manifest_;
    copy.chunks.clear();
    journal::writeAtomically(directory_ / manifestName, encodeManifest(copy));
}

void MeetingAudioJournal::recordFailure(const std::exception_ptr& error,
                                        MeetingAudioTrackKind track) {
    if (firstFailureCauses_.contains(track)) {
        return;
    }
    const DiagnosticCause cause = causeAtStage(Reason::audioWriteFailed, error);
    if (cause.isReportable()) {
        firstFailureCauses_.emplace(track, cause);
    }
}

Task<MeetingAudioJournal::Manifest> MeetingAudioJournal::finish() {
    OneShot<Manifest> result;
    {
        std::lock_guard guard(lock_);
        closed_ = true;
        queue_->post([this, result] {
            for (MeetingAudioTrackKind track :
                 {MeetingAudioTrackKind::system, MeetingAudioTrackKind::microphone}) {
                if (!open_.contains(track)) {
                    continue;
                }
                try {
                    closeChunk(track);
                } catch (...) {
                    failure_ = std::current_exception();
                    recordFailure(failure_, track);
                    std::lock_guard inner(lock_);
                    ++dropped_;
                }
            }
            {
                std::lock_guard inner(lock_);
                manifest_.droppedFrames = dropped_;
            }
            try {
                saveManifest();
                windowJournal_->close();
            } catch (...) {
                result.fail(std::current_exception());
                return;
            }
            if (!manifest_.chunks.empty() || !failure_) {
                result.resolve(manifest_);
            } else {
                result.fail(failure_);
            }
        });
    }
    co_return co_await result.value();
}

std::map<MeetingAudioTrackKind, DiagnosticCause> MeetingAudioJournal::trackFailureCauses() {
    std::map<MeetingAudioTrackKind, DiagnosticCause> causes;
    queue_->runSync([&] { causes = firstFailureCauses_; });
    return causes;
}

} // namespace vell
