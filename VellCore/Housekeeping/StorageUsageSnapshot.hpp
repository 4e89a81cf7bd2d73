#pragma once

// The measured use of disk space by category. A plain report: it computes nothing and does
// not check that the categories add up to the total. Not written to JSON.

#include <cstdint>

namespace vell {

struct StorageUsageSnapshot {
    // All bytes the application's data occupies.
    std::int64_t totalBytes = 0;
    // Installed models.
    std::int64_t modelBytes = 0;
    // Kept dictation recordings.
    std::int64_t dictationAudioBytes = 0;
    // Kept meeting and voice-note recordings.
    std::int64_t meetingAndVoiceNoteBytes = 0;
    // The database and the note files.
    std::int64_t metadataBytes = 0;
    std::int64_t temporaryBytes = 0;
    // Recordings recovered from interrupted sessions, and their number.
    std::int64_t recoveredBytes = 0;
    std::int64_t recoveredItemCount = 0;
    // What a cleanup under the current schedules would free now, and the dictations whose
    // audio it would remove.
    std::int64_t reclaimableBytes = 0;
    std::int64_t reclaimableDictationCount = 0;

    // All zeros, before the first measurement.
    static constexpr StorageUsageSnapshot empty() { return {}; }

    friend bool operator==(const StorageUsageSnapshot&, const StorageUsageSnapshot&) = default;
};

} // namespace vell
