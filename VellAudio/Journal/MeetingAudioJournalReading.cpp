// Reading a journal back and assembling a track's timeline. Everything read from the folder
// passes through MeetingJournalFiles first; both operations stream in blocks of 8,192 frames.

#include "VellAudio/AudioFailures.hpp"
#include "VellAudio/Journal/JournalFileIO.hpp"
#include "VellAudio/Journal/MeetingAudioJournal.hpp"
#include "VellAudio/Journal/MeetingJournalFiles.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vell {
namespace {

namespace fs = std::filesystem;
using Reason = DiagnosticCause::Reason;
using MeetingJournalFiles::framePosition;
using MeetingJournalFiles::Rounding;

constexpr std::size_t blockFrames = 8192;

bool isFiniteDate(Date date) {
    return std::isfinite(date.timeIntervalSinceReferenceDate());
}

fs::path pathOf(const URL& url) {
    return fs::path(url.path());
}

// Deletes the assembly file on every exit unless it was promoted.
struct AssemblyFile {
    fs::path path;
    std::unique_ptr<platform::AudioFileWriter> writer;
    bool kept = false;
    ~AssemblyFile() {
        writer.reset();
        if (!kept) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
};

void writeSilence(platform::AudioFileWriter& writer, std::int64_t frames,
                  const std::vector<float>& silence) {
    while (frames > 0) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(frames, blockFrames));
        writer.write(std::span<const float>(silence.data(), count));
        frames -= static_cast<std::int64_t>(count);
    }
}

// Appends a window of another rate, converted to the timeline rate; returns the frames written.
std::int64_t appendResampled(const MeetingTranscriptionJob& window,
                             platform::AudioFileReader& reader, platform::AudioFileWriter& writer,
                             std::int64_t skip, const std::function<void()>& onMissingAudio) {
    const double timelineRate = writer.format().sampleRate;
    const std::int64_t seek =
        framePosition(window.audio.sampleRate * static_cast<double>(skip) / timelineRate,
                      Rounding::toNearestOrAwayFromZero);
    try {
        reader.seek(std::min(seek, reader.frameCount()));
    } catch (...) {
        if (MeetingJournalFiles::canSkipAudio(std::current_exception())) {
            onMissingAudio();
            return 0;
        }
        throw;
    }
    soxr_error_t error = nullptr;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t resampler =
        soxr_create(reader.sampleRate(), timelineRate, 1, &error, nullptr, &quality, nullptr);
    if (resampler == nullptr || error != nullptr) {
        throw audioStorageFailure("Could not open recovery audio.", Reason::audioReadFailed);
    }
    std::unique_ptr<soxr, decltype(&soxr_delete)> owner(resampler, &soxr_delete);
    std::vector<float> in(blockFrames);
    std::vector<float> out(
        static_cast<std::size_t>(std::ceil(blockFrames * timelineRate / reader.sampleRate())) + 64);
    std::int64_t written = 0;
    bool ended = false;
    while (true) {
        std::size_t got = 0;
        if (!ended) {
            try {
                got = reader.read(in);
            } catch (...) {
                if (!MeetingJournalFiles::canSkipAudio(std::current_exception())) {
                    throw;
                }
                onMissingAudio();
            }
            ended = got == 0;
        }
        std::size_t produced = 0;
        // Keeps the resampler's state from block to block; a null input flushes its tail.
        soxr_process(resampler, ended ? nullptr : in.data(), got, nullptr, out.data(), out.size(),
                     &produced);
        if (produced > 0) {
            writer.write(std::span<const float>(out.data(), produced));
            written += static_cast<std::int64_t>(produced);
        } else if (ended) {
            break;
        }
    }
    return written;
}

std::int64_t outputFrameCount(const std::vector<MeetingTranscriptionJob>& windows, Date origin,
                              double rate, const std::vector<std::int64_t>& declaredEnds,
                              platform::AudioFiles& files) {
    std::int64_t length = 0;
    for (std::int64_t end : declaredEnds) {
        length = std::max(length, end);
    }
    for (const auto& window : windows) {
        std::unique_ptr<platform::AudioFileReader> reader;
        try {
            reader = MeetingJournalFiles::openAudio(pathOf(window.audio.fileURL), files);
        } catch (...) {
            if (MeetingJournalFiles::canSkipAudio(std::current_exception())) {
                continue;
            }
            throw;
        }
        const std::int64_t start =
            framePosition(rate * std::max(0.0, window.audio.startedAt - origin),
                          Rounding::toNearestOrAwayFromZero);
        const std::int64_t real = framePosition(
            static_cast<double>(reader->frameCount()) / reader->sampleRate() * rate, Rounding::up);
        std::int64_t end = 0;
        if (__builtin_add_overflow(start, real, &end)) {
            throw JournalFileError(JournalFileError::Code::fileWriteOutOfSpace);
        }
        length = std::max(length, end);
    }
    return length;
}

} // namespace

MeetingAudioJournal::Manifest MeetingAudioJournal::read(const fs::path& directory,
                                                        platform::AudioFiles& files) {
    const fs::path manifestURL = directory / "journal.json";
    MeetingJournalFiles::requireContained(manifestURL, directory);
    Manifest manifest = decodeManifest(journal::readWholeFile(manifestURL));
    if (!isFiniteDate(manifest.startedAt)) {
        throw audioStorageFailure("Invalid audio journal timing.", Reason::storageCorrupt);
    }
    std::vector<StoredWindowRecord> records;
    for (const auto& chunk : manifest.chunks) {
        records.push_back(MeetingJournalFiles::stored(chunk));
    }
    const fs::path windowsURL = directory / "journal-windows.jsonl";
    MeetingJournalFiles::requireContained(windowsURL, directory);
    std::string lines;
    try {
        lines = journal::readWholeFile(windowsURL);
    } catch (const std::exception& error) {
        if (!MeetingJournalFiles::isMissing(error)) {
            throw;
        }
    }
    std::size_t begin = 0;
    while (begin < lines.size()) {
        std::size_t end = lines.find('\n', begin);
        if (end == std::string::npos) {
            end = lines.size();
        }
        if (end > begin) {
            try {
                records.push_back(MeetingJournalFiles::decodeWindowRecord(
                    std::string_view(lines).substr(begin, end - begin)));
            } catch (...) {
                ++manifest.droppedFrames; // a line cut off by a crash, or damaged
            }
        }
        begin = end + 1;
    }
    std::vector<MeetingTranscriptionJob> chunks =
        MeetingJournalFiles::resolvedUnique(records, manifest.sessionID, directory);
    std::set<UUID> known;
    for (const auto& chunk : chunks) {
        known.insert(chunk.audio.id.rawValue);
    }
    const std::string suffix = ".window.json";
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < suffix.size() ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        MeetingJournalFiles::requireContained(entry.path(), directory);
        std::string text;
        try {
            text = journal::readWholeFile(entry.path());
        } catch (const std::exception& error) {
            if (MeetingJournalFiles::isMissing(error)) {
                continue;
            }
            throw;
        }
        StoredWindowRecord sidecar;
        try {
            sidecar = MeetingJournalFiles::decodeWindowRecord(text);
        } catch (...) {
            continue;
        }
        if (!(sidecar.job.audio.sessionID == manifest.sessionID) ||
            known.contains(sidecar.job.audio.id.rawValue)) {
            continue;
        }
        const MeetingTranscriptionJob window = MeetingJournalFiles::resolved(sidecar, directory);
        const fs::path audioPath = pathOf(window.audio.fileURL);
        if (name != audioPath.filename().string() + suffix) {
            throw audioStorageFailure("Audio journal sidecar names another window.",
                                      Reason::storageCorrupt);
        }
        std::unique_ptr<platform::AudioFileReader> reader;
        try {
            reader = MeetingJournalFiles::openAudio(audioPath, files);
        } catch (...) {
            if (!MeetingJournalFiles::canSkipAudio(std::current_exception())) {
                throw;
            }
            ++manifest.droppedFrames;
            continue;
        }
        if (reader->frameCount() <= 0) {
            ++manifest.droppedFrames;
            continue;
        }
        MeetingTranscriptionJob rebuilt;
        rebuilt.track = sidecar.job.track;
        rebuilt.audio.id = sidecar.job.audio.id;
        rebuilt.audio.sessionID = manifest.sessionID;
        rebuilt.audio.fileURL = window.audio.fileURL;
        rebuilt.audio.startedAt = sidecar.job.audio.startedAt;
        rebuilt.audio.duration = static_cast<double>(reader->frameCount()) / reader->sampleRate();
        rebuilt.audio.sampleRate = reader->sampleRate();
        rebuilt.audio.channelCount = reader->channelCount();
        chunks.push_back(rebuilt);
        known.insert(rebuilt.audio.id.rawValue);
    }
    manifest.chunks = MeetingJournalFiles::resolvedUnique(chunks, manifest.sessionID, directory);
    return manifest;
}

std::optional<CapturedAudioArtifact> MeetingAudioJournal::materialize(
    const Manifest& manifest, MeetingAudioTrackKind track, const fs::path& directory,
    const std::function<void()>& onMissingAudio, platform::AudioFiles& files) {
    if (!isFiniteDate(manifest.startedAt)) {
        throw audioStorageFailure("Invalid audio journal timing.", Reason::storageCorrupt);
    }
    std::vector<MeetingTranscriptionJob> windows;
    for (auto& window :
         MeetingJournalFiles::resolvedUnique(manifest.chunks, manifest.sessionID, directory)) {
        if (window.track == track) {
            windows.push_back(std::move(window));
        }
    }
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a.audio.startedAt < b.audio.startedAt;
    });
    if (windows.empty()) {
        return std::nullopt;
    }
    const Date origin = windows.front().audio.startedAt;
    const double rate = windows.front().audio.sampleRate;
    const std::string raw(rawValue(track));
    const fs::path timelineURL = directory / (raw + "-timeline.caf");
    const fs::path assemblyURL = directory / (raw + "-assembling.caf");
    MeetingJournalFiles::requireContained(timelineURL, directory);
    MeetingJournalFiles::requireContained(assemblyURL, directory);
    const std::int64_t tolerance = framePosition(rate * 0.04, Rounding::towardZero);
    std::vector<std::int64_t> declaredEnds;
    for (const auto& window : windows) {
        declaredEnds.push_back(framePosition(
            std::max(0.0, (window.audio.startedAt - origin) + window.audio.duration) * rate,
            Rounding::towardZero));
    }
    const std::int64_t length = outputFrameCount(windows, origin, rate, declaredEnds, files);
    MeetingJournalFiles::requireOutputSpace(length, directory);
    if (!(rate >= 1)) {
        throw audioStorageFailure("Invalid meeting audio format.", Reason::audioFormatInvalid);
    }
    const std::vector<float> silence(blockFrames, 0.0f);
    AssemblyFile assembly;
    assembly.path = assemblyURL;
    assembly.writer = files.createWriter(
        assemblyURL, {platform::AudioContainer::caf, rate, 1, platform::AudioSampleType::int16});
    platform::AudioFileWriter& writer = *assembly.writer;

    std::int64_t written = 0;
    std::int64_t copied = 0;
    std::int64_t covered = 0;
    std::vector<float> buffer(blockFrames);
    for (const auto& window : windows) {
        const std::int64_t start =
            framePosition(rate * std::max(0.0, window.audio.startedAt - origin),
                          Rounding::toNearestOrAwayFromZero);
        if (start - covered > tolerance) {
            onMissingAudio();
        }
        const std::int64_t declared =
            framePosition(rate * window.audio.duration, Rounding::toNearestOrAwayFromZero);
        covered = std::max(covered, start + declared);
        if (written < start) {
            writeSilence(writer, start - written, silence);
            written = start;
        }
        std::unique_ptr<platform::AudioFileReader> reader;
        try {
            reader = MeetingJournalFiles::openAudio(pathOf(window.audio.fileURL), files);
        } catch (...) {
            if (!MeetingJournalFiles::canSkipAudio(std::current_exception())) {
                throw;
            }
            onMissingAudio();
            continue;
        }
        if (reader->channelCount() != 1) {
            onMissingAudio();
            continue;
        }
        if (reader->frameCount() < framePosition(window.audio.duration * reader->sampleRate(),
                                                 Rounding::toNearestOrAwayFromZero)) {
            onMissingAudio();
        }
        const std::int64_t skip = std::max<std::int64_t>(0, written - start);
        if (reader->sampleRate() != rate) {
            const std::int64_t frames =
                appendResampled(window, *reader, writer, skip, onMissingAudio);
            written += frames;
            copied += frames;
            continue;
        }
        std::int64_t position = std::min(skip, reader->frameCount());
        reader->seek(position);
        while (position < reader->frameCount()) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(blockFrames, reader->frameCount() - position));
            std::size_t got = 0;
            try {
                got = reader->read(std::span<float>(buffer.data(), want));
            } catch (...) {
                if (!MeetingJournalFiles::canSkipAudio(std::current_exception())) {
                    throw;
                }
                onMissingAudio();
                break;
            }
            if (got == 0) {
                onMissingAudio();
                break;
            }
            writer.write(std::span<const float>(buffer.data(), got));
            position += static_cast<std::int64_t>(got);
            written += static_cast<std::int64_t>(got);
            copied += static_cast<std::int64_t>(got);
        }
    }
    if (copied < 1) {
        return std::nullopt;
    }
    if (written < length) {
        writeSilence(writer, length - written, silence);
        written = length;
    }
    writer.close();
    fs::rename(assemblyURL, timelineURL); // replaces an existing timeline atomically
    assembly.kept = true;

    CapturedAudioArtifact artifact;
    artifact.id = ArtifactID::random();
    artifact.sessionID = manifest.sessionID;
    artifact.fileURL = URL::fileURL(timelineURL.string());
    artifact.startedAt = origin;
    artifact.duration = static_cast<double>(written) / rate;
    artifact.sampleRate = rate;
    artifact.channelCount = 1;
    return artifact;
}

} // namespace vell
