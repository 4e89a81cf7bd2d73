#pragma once

// A storage-maintenance actor for the app model's tests: every operation finishes at once (or
// waits for the test where asked) and is logged by name.

#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/DictationRecord.hpp"
#include "VellMac/AppModel/LocalStorageManaging.hpp"

#include <stdexcept>
#include <string>
#include <vector>

namespace vell::testing {

class FakeStorageManager final : public LocalStorageManaging {
public:
    Task<bool> hasSpaceForRetainedAudio(std::optional<std::int64_t>) override {
        calls.push_back("hasSpace");
        co_return hasSpace;
    }
    Task<StorageUsageSnapshot> snapshot(AudioCleanupSchedule, AudioCleanupSchedule, Date) override {
        calls.push_back("snapshot");
        co_return usage;
    }
    Task<StorageCleanupResult> performMaintenance(AudioCleanupSchedule dictation,
                                                  AudioCleanupSchedule note, Date,
                                                  bool recoverOrphans) override {
        calls.push_back(std::string("maintenance:") + std::string(rawValue(dictation)) + "," +
                        std::string(rawValue(note)) + (recoverOrphans ? ",recover" : ""));
        if (maintenanceFailure) {
            throw std::runtime_error(*maintenanceFailure);
        }
        StorageCleanupResult result;
        result.reclaimedBytes = reclaimedBytes;
        co_return result;
    }
    Task<void> compactBacklog(int limit) override {
        calls.push_back("compactBacklog:" + std::to_string(limit));
        co_return;
    }
    Task<void> compactDictation(DictationRecord) override {
        calls.push_back("compactDictation");
        co_return;
    }
    Task<void> compactVoiceNote(NoteDocument) override {
        calls.push_back("compactVoiceNote");
        co_return;
    }
    Task<void> compactMeeting(MeetingCaptureArtifact) override {
        calls.push_back("compactMeeting");
        co_return;
    }
    Task<void> discardDictationAudio(DictationRecord) override {
        calls.push_back("discardDictation");
        co_return;
    }
    Task<void> discardNoteAudio(NoteDocument,
                                std::optional<MeetingCaptureArtifact> meeting) override {
        calls.push_back(meeting ? "discardMeeting" : "discardNote");
        if (discardFailures > 0) {
            --discardFailures;
            throw std::runtime_error("refused");
        }
        co_return;
    }
    std::filesystem::path recoveredRecordingsDirectory() const override {
        return "/data/Recovered Recordings";
    }

    std::vector<std::string> calls;
    bool hasSpace = true;
    std::int64_t reclaimedBytes = 0;
    std::optional<std::string> maintenanceFailure;
    int discardFailures = 0;
    StorageUsageSnapshot usage;
};

} // namespace vell::testing
