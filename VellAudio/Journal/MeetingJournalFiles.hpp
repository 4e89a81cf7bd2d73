#pragma once

// The checks every stored journal record and window file passes through. Records read back
// from a journal folder are untrusted: a resolved record always points at its own window file
// name directly inside the journal folder (the stored folder part is never used, symbolic links
// may not lead out), timings must be expressible as sample positions, and foreign, duplicate or
// conflicting records are refused. Stateless; any thread.

#include "VellCore/Foundation/Error.hpp"
#include "VellCore/MeetingCapture/MeetingTranscriptionJob.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

namespace platform {
class AudioFiles;
class AudioFileReader;
} // namespace platform

// File-level failures of the journal checks, which callers classify with canSkipAudio.
class JournalFileError : public Error {
public:
    enum class Code { fileReadCorruptFile = 259, fileWriteOutOfSpace = 640 };
    explicit JournalFileError(Code code);
    Code code() const { return code_; }

private:
    Code code_;
};

// A window record as it was stored: the record and the text of its file reference (a bare file
// name as the journal writes it, or whatever a damaged or foreign file holds).
struct StoredWindowRecord {
    MeetingTranscriptionJob job;
    std::string fileReference;
};

namespace MeetingJournalFiles {

enum class Rounding {
    toNearestOrAwayFromZero,
    toNearestOrEven,
    up,
    down,
    towardZero,
    awayFromZero
};

// "<track>-<lower-case id>.caf".
std::string filename(const MeetingTranscriptionJob& job);

// One compact JSON object with the audio's file reference written as the file name alone.
std::string encodeWindowRecord(const MeetingTranscriptionJob& job);
// Throws DecodingError. Dates only as numbers.
StoredWindowRecord decodeWindowRecord(std::string_view text);
// The same from a record held in memory (its absolute file URL as the reference).
StoredWindowRecord stored(const MeetingTranscriptionJob& job);

MeetingTranscriptionJob resolved(const StoredWindowRecord& record,
                                 const std::filesystem::path& directory);
std::vector<MeetingTranscriptionJob> resolvedUnique(const std::vector<StoredWindowRecord>& records,
                                                    const SessionID& sessionID,
                                                    const std::filesystem::path& directory);
std::vector<MeetingTranscriptionJob>
resolvedUnique(const std::vector<MeetingTranscriptionJob>& records, const SessionID& sessionID,
               const std::filesystem::path& directory);

// Returns only when `file` lies directly inside `directory`, symbolic links resolved.
void requireContained(const std::filesystem::path& file, const std::filesystem::path& directory);

// Opens a window file for reading once its first four bytes are the CAF signature.
std::unique_ptr<platform::AudioFileReader> openAudio(const std::filesystem::path& file,
                                                     platform::AudioFiles& files);

std::int64_t framePosition(double value, Rounding rounding);

// True when failing to open or read a window means its audio is missing or damaged; never for
// a permission failure anywhere in the nested-error chain.
bool canSkipAudio(const std::exception_ptr& error);
bool isMissing(const std::exception& error);

// Throws unless the folder's volume has room for `frames` 16-bit mono samples plus 1 MiB.
void requireOutputSpace(std::int64_t frames, const std::filesystem::path& directory);

} // namespace MeetingJournalFiles
} // namespace vell
