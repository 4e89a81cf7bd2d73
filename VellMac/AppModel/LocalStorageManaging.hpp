#pragma once

// What the app model's storage work asks of the storage-maintenance actor: compacting or
// removing the audio of finished recordings, the periodic clean-up, and the usage breakdown.
// Each operation hops to the actor itself; callers await it from the main thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Housekeeping/AudioCleanupSchedule.hpp"
#include "VellCore/Housekeeping/StorageCleanupResult.hpp"
#include "VellCore/Housekeeping/StorageUsageSnapshot.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vell {

struct DictationRecord;
class NoteDocument;
struct MeetingCaptureArtifact;

class LocalStorageManaging {
public:
    virtual ~LocalStorageManaging() = default;

    // Whether the data folder's volume has `minimumBytes` free (the manager's own headroom when
    // absent); true when the capacity cannot be read.
    virtual Task<bool> hasSpaceForRetainedAudio(std::optional<std::int64_t> minimumBytes) = 0;
    virtual Task<StorageUsageSnapshot> snapshot(AudioCleanupSchedule dictationSchedule,
                                                AudioCleanupSchedule noteSchedule, Date now) = 0;
    // Throws when the clean-up could not be carried out.
    virtual Task<StorageCleanupResult> performMaintenance(AudioCleanupSchedule dictationSchedule,
                                                          AudioCleanupSchedule noteSchedule,
                                                          Date now, bool recoverOrphans) = 0;
    virtual Task<void> compactBacklog(int limit) = 0;
    virtual Task<void> compactDictation(DictationRecord record) = 0;
    virtual Task<void> compactVoiceNote(NoteDocument note) = 0;
    virtual Task<void> compactMeeting(MeetingCaptureArtifact capture) = 0;
    virtual Task<void> discardDictationAudio(DictationRecord record) = 0;
    // Throws when cancelled or when the store refuses the change.
    virtual Task<void> discardNoteAudio(NoteDocument note,
                                        std::optional<MeetingCaptureArtifact> meeting) = 0;
    virtual std::filesystem::path recoveredRecordingsDirectory() const = 0;
};

} // namespace vell
