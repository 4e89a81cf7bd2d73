#include "VellAudio/Journal/MeetingJournalFiles.hpp"
#include "VellAudio/AudioFailures.hpp"

#include "VellAudio/Journal/JournalFileIO.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellPlatform/Audio/AudioFiles.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace vell {

namespace {
const char* describeCode(JournalFileError::Code code) {
    return code == JournalFileError::Code::fileReadCorruptFile
               ? "The file couldn't be opened because it isn't in the correct format."
               : "The file couldn't be saved because there isn't enough space.";
}
} // namespace

JournalFileError::JournalFileError(Code code) : Error(describeCode(code)), code_(code) {}

namespace MeetingJournalFiles {
namespace {

namespace fs = std::filesystem;
using Reason = DiagnosticCause::Reason;

constexpr const char* placeholderScheme = "x-vell-relative:";

bool isFiniteDate(Date date) {
    return std::isfinite(date.timeIntervalSinceReferenceDate());
}

void checkTiming(const CapturedAudioArtifact& audio) {
    if (!isFiniteDate(audio.startedAt) || !std::isfinite(audio.duration) || audio.duration < 0 ||
        !std::isfinite(audio.sampleRate) || !(audio.sampleRate > 0) ||
        !isFiniteDate(audio.startedAt + audio.duration)) {
        throw audioStorageFailure("Invalid audio journal timing.", Reason::storageCorrupt);
    }
    (void)framePosition(audio.duration * audio.sampleRate, Rounding::toNearestOrAwayFromZero);
}

// The last path component of a file reference the journal accepts, or nullopt.
bool referenceNames(const std::string& reference, const std::string& expected) {
    if (auto url = URL::parse(reference)) {
        if (url->scheme().rfind("x-vell-relative", 0) == 0) {
            return false; // cannot happen: placeholders are replaced before this
        }
        if (!url->isFileURL()) {
            return false;
        }
        const auto components = url->pathComponents();
        return !components.empty() && components.back() == expected;
    }
    return reference == expected; // a bare relative reference: exactly the name
}

fs::path resolvedPath(const fs::path& path) {
    std::error_code ignored;
    fs::path result = fs::weakly_canonical(path, ignored);
    if (result.empty()) {
        result = path.lexically_normal();
    }
    return result;
}

void validateTimeline(const std::vector<MeetingTranscriptionJob>& records) {
    for (MeetingAudioTrackKind track :
         {MeetingAudioTrackKind::system, MeetingAudioTrackKind::microphone}) {
        const MeetingTranscriptionJob* origin = nullptr;
        for (const auto& record : records) {
            if (record.track == track &&
                (origin == nullptr || record.audio.startedAt < origin->audio.startedAt)) {
                origin = &record;
            }
        }
        if (origin == nullptr) {
            continue;
        }
        const double rate = origin->audio.sampleRate;
        for (const auto& record : records) {
            if (record.track != track) {
                continue;
            }
            const double offsetSeconds = record.audio.startedAt - origin->audio.startedAt;
            const std::int64_t offset =
                framePosition(rate * offsetSeconds, Rounding::toNearestOrAwayFromZero);
            const std::int64_t length =
                framePosition(rate * record.audio.duration, Rounding::toNearestOrAwayFromZero);
            std::int64_t sum = 0;
            if (__builtin_add_overflow(offset, length, &sum)) {
                throw audioStorageFailure("Audio journal timing exceeds its sample range.",
                                          Reason::audioFormatInvalid);
            }
            (void)framePosition(rate * (offsetSeconds + record.audio.duration),
                                Rounding::towardZero);
        }
    }
}

template <class E> const E* as(const std::exception& error) {
    return dynamic_cast<const E*>(&error);
}

std::optional<int> errnoOf(const std::exception& error) {
    if (const auto* system = as<std::system_error>(error)) {
        if (system->code().category() == std::generic_category() ||
            system->code().category() == std::system_category()) {
            return system->code().value();
        }
    }
    if (const auto* platform = as<PlatformError>(error)) {
        if (platform->domain() == PlatformError::errnoDomain) {
            return static_cast<int>(platform->code());
        }
    }
    return std::nullopt;
}

bool isPermissionFailure(const std::exception& error) {
    const auto code = errnoOf(error);
    return code && (*code == EACCES || *code == EPERM);
}

// The error and the errors nested inside it, at most 8.
std::vector<std::exception_ptr> chainOf(const std::exception_ptr& error) {
    std::vector<std::exception_ptr> chain;
    std::exception_ptr current = error;
    while (current && chain.size() < 8) {
        chain.push_back(current);
        std::exception_ptr next;
        try {
            std::rethrow_exception(current);
        } catch (const std::nested_exception& nested) {
            next = nested.nested_ptr();
        } catch (...) {
        }
        if (next == current) {
            break;
        }
        current = next;
    }
    return chain;
}

} // namespace

std::string filename(const MeetingTranscriptionJob& job) {
    return std::string(rawValue(job.track)) + "-" + job.audio.id.rawValue.description() + ".caf";
}

std::string encodeWindowRecord(const MeetingTranscriptionJob& job) {
    MeetingTranscriptionJob copy = job;
    copy.audio.fileURL = URL::fileURL("/" + filename(job));
    nlohmann::json tree;
    encodeJSONValue(copy, tree);
    tree["audio"]["fileURL"] = filename(job);
    return writeJSON(tree);
}

StoredWindowRecord decodeWindowRecord(std::string_view text) {
    nlohmann::json tree = nlohmann::json::parse(text, nullptr, false);
    if (tree.is_discarded()) {
        return StoredWindowRecord{decodeJSON<MeetingTranscriptionJob>(text), {}}; // throws
    }
    std::string reference;
    if (tree.is_object() && tree.contains("audio") && tree["audio"].is_object() &&
        tree["audio"].contains("fileURL") && tree["audio"]["fileURL"].is_string()) {
        reference = tree["audio"]["fileURL"].get<std::string>();
        if (!URL::parse(reference)) {
            tree["audio"]["fileURL"] = std::string(placeholderScheme) + "name";
        }
    }
    JSONDecodingOptions options;
    options.dates = JSONDateDecoding::secondsSinceReferenceDate;
    return StoredWindowRecord{decodeJSONValue<MeetingTranscriptionJob>(tree, options), reference};
}

StoredWindowRecord stored(const MeetingTranscriptionJob& job) {
    return StoredWindowRecord{job, job.audio.fileURL.absoluteString()};
}

MeetingTranscriptionJob resolved(const StoredWindowRecord& record, const fs::path& directory) {
    checkTiming(record.job.audio);
    const std::string expected = filename(record.job);
    if (!referenceNames(record.fileReference, expected)) {
        throw audioStorageFailure("Invalid audio journal window path.",
                                  Reason::storagePathRejected);
    }
    const fs::path file = directory / expected;
    requireContained(file, directory);
    MeetingTranscriptionJob result = record.job;
    result.audio.fileURL = URL::fileURL(file.string());
    return result;
}

std::vector<MeetingTranscriptionJob> resolvedUnique(const std::vector<StoredWindowRecord>& records,
                                                    const SessionID& sessionID,
                                                    const fs::path& directory) {
    std::map<UUID, MeetingTranscriptionJob> seen;
    std::vector<MeetingTranscriptionJob> result;
    for (const StoredWindowRecord& record : records) {
        if (!(record.job.audio.sessionID == sessionID)) {
            throw audioStorageFailure("Audio journal window belongs to another session.",
                                      Reason::storageCorrupt);
        }
        MeetingTranscriptionJob job = resolved(record, directory);
        auto [position, inserted] = seen.try_emplace(job.audio.id.rawValue, job);
        if (!inserted) {
            if (!(position->second == job)) {
                throw audioStorageFailure("Audio journal window has conflicting records.",
                                          Reason::storageCorrupt);
            }
            continue;
        }
        result.push_back(std::move(job));
    }
    validateTimeline(result);
    return result;
}

std::vector<MeetingTranscriptionJob>
resolvedUnique(const std::vector<MeetingTranscriptionJob>& records, const SessionID& sessionID,
               const fs::path& directory) {
    std::vector<StoredWindowRecord> stores;
    stores.reserve(records.size());
    for (const auto& record : records) {
        stores.push_back(stored(record));
    }
    return resolvedUnique(stores, sessionID, directory);
}

void requireContained(const fs::path& file, const fs::path& directory) {
    const fs::path root = resolvedPath(directory);
    const fs::path parent = resolvedPath(file.parent_path());
    bool contained = parent == root && !file.filename().empty() && file.filename() != "." &&
                     file.filename() != "..";
    if (contained) {
        // A window file that is itself a link must not lead out of the folder.
        const fs::path target = resolvedPath(parent / file.filename());
        contained = target.parent_path().lexically_normal() == root;
    }
    if (!contained) {
        throw audioStorageFailure("Audio journal file is outside its directory.",
                                  Reason::storagePathRejected);
    }
}

std::unique_ptr<platform::AudioFileReader> openAudio(const fs::path& file,
                                                     platform::AudioFiles& files) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "open " + file.filename().string());
    }
    char signature[4] = {};
    ssize_t got = 0;
    do {
        got = ::read(fd, signature, sizeof signature);
    } while (got < 0 && errno == EINTR);
    const int readError = errno;
    ::close(fd);
    if (got < 0) {
        throw std::system_error(readError, std::generic_category(),
                                "read " + file.filename().string());
    }
    if (got != 4 || std::string_view(signature, 4) != "caff") {
        throw JournalFileError(JournalFileError::Code::fileReadCorruptFile);
    }
    return files.openReader(file);
}

std::int64_t framePosition(double value, Rounding rounding) {
    if (!std::isfinite(value) || value < 0) {
        throw audioStorageFailure("Audio journal timing exceeds its sample range.",
                                  Reason::audioFormatInvalid);
    }
    double rounded = value;
    switch (rounding) {
    case Rounding::toNearestOrAwayFromZero:
        rounded = std::round(value);
        break;
    case Rounding::toNearestOrEven:
        rounded = std::nearbyint(value);
        break;
    case Rounding::up:
    case Rounding::awayFromZero:
        rounded = std::ceil(value);
        break;
    case Rounding::down:
    case Rounding::towardZero:
        rounded = std::trunc(value);
        break;
    }
    if (!(rounded < 0x1p63)) {
        throw audioStorageFailure("Audio journal timing exceeds its sample range.",
                                  Reason::audioFormatInvalid);
    }
    return static_cast<std::int64_t>(rounded);
}

bool isMissing(const std::exception& error) {
    const auto code = errnoOf(error);
    return code && *code == ENOENT;
}

bool canSkipAudio(const std::exception_ptr& error) {
    const auto chain = chainOf(error);
    const auto check = [](const std::exception_ptr& element, auto predicate) {
        try {
            std::rethrow_exception(element);
        } catch (const std::exception& e) {
            return predicate(e);
        } catch (...) {
            return false;
        }
    };
    for (const auto& element : chain) {
        if (check(element, [](const std::exception& e) { return isPermissionFailure(e); })) {
            return false;
        }
    }
    if (chain.empty()) {
        return false;
    }
    return check(chain.back(), [](const std::exception& e) {
        if (isMissing(e)) {
            return true;
        }
        if (const auto* journal = as<JournalFileError>(e)) {
            return journal->code() == JournalFileError::Code::fileReadCorruptFile;
        }
        // The audio-file library could not make sense of the file: damaged.
        if (const auto* platform = as<PlatformError>(e)) {
            return platform->domain() == PlatformError::mediaDomain;
        }
        return false;
    });
}

void requireOutputSpace(std::int64_t frames, const fs::path& directory) {
    constexpr std::int64_t margin = 1'048'576;
    if (frames < 0 || frames >= (std::int64_t{1} << 62)) {
        throw JournalFileError(JournalFileError::Code::fileWriteOutOfSpace);
    }
    const std::int64_t required = frames * 2 + margin;
    struct statvfs volume {};
    if (::statvfs(directory.c_str(), &volume) != 0) {
        throw std::system_error(errno, std::generic_category(), "statvfs");
    }
    const auto available = static_cast<unsigned long long>(volume.f_bavail) * volume.f_frsize;
    if (available < static_cast<unsigned long long>(required)) {
        throw JournalFileError(JournalFileError::Code::fileWriteOutOfSpace);
    }
}

} // namespace MeetingJournalFiles
} // namespace vell
