#include "VellMac/SettingsPanes/StoragePresentation.hpp"

#include "VellCore/Models/ModelStoreError.hpp"

namespace vell {
namespace {

// Whether `after` lets audio go that `before` kept: a timed schedule where there was none, or a
// shorter one.
bool letsMoreGo(AudioCleanupSchedule before, AudioCleanupSchedule after) {
    const auto oldAge = maximumAge(before);
    const auto newAge = maximumAge(after);
    return newAge && (!oldAge || *newAge < *oldAge);
}

bool anyTimed(const RetentionSettings& settings) {
    return maximumAge(settings.dictation) || maximumAge(settings.note);
}

std::string ageText(AudioCleanupSchedule schedule) {
    return schedule == AudioCleanupSchedule::sevenDays ? "7 days" : "30 days";
}

} // namespace

std::string storageSize(std::int64_t bytes) {
    return bytes < 1 ? "0 KB" : formattedFileSize(bytes);
}

std::string storageValue(const StorageUsageSnapshot& usage, std::int64_t bytes) {
    if (usage == StorageUsageSnapshot::empty()) {
        return "\u2013";
    }
    return storageSize(bytes);
}

std::string storageCleanupDetail(std::int64_t reclaimableBytes) {
    if (reclaimableBytes < 1) {
        return "No audio is ready for cleanup.";
    }
    return formattedFileSize(reclaimableBytes) + " can be removed now.";
}

std::string storageFooter(const StoragePageState& state) {
    if (!state.message.empty()) {
        return state.message;
    }
    if (state.usage == StorageUsageSnapshot::empty()) {
        return " ";
    }
    return storageCleanupDetail(state.usage.reclaimableBytes);
}

std::string cleanupConfirmationTitle(std::int64_t reclaimableBytes) {
    return "Free up " + storageSize(reclaimableBytes) + "?";
}

bool freeUpEnabled(const StoragePageState& state) {
    return !state.isWorking && state.usage.reclaimableBytes != 0;
}

std::vector<StorageRow> storageRows(const StoragePageState& state) {
    const auto& u = state.usage;
    std::vector<StorageRow> rows = {
        {"Total", storageValue(u, u.totalBytes)},
        {"Models", storageValue(u, u.modelBytes), StorageRow::Button::manageModels},
        {"Saved audio", storageValue(u, u.dictationAudioBytes + u.meetingAndVoiceNoteBytes),
         StorageRow::Button::freeUp, freeUpEnabled(state)},
        {"Other", storageValue(u, u.metadataBytes + u.temporaryBytes)},
    };
    if (u.recoveredItemCount >= 1) {
        rows.push_back({"Recovered recordings", storageValue(u, u.recoveredBytes),
                        StorageRow::Button::showRecovered});
    }
    return rows;
}

std::optional<RetentionConfirmation> retentionChangeConfirmation(const RetentionSettings& before,
                                                                 const RetentionSettings& after) {
    if (!after.automaticCleanup) {
        return std::nullopt;
    }
    if (!before.automaticCleanup) {
        if (!anyTimed(after)) {
            return std::nullopt;
        }
        return RetentionConfirmation{
            "Turn on automatic cleanup?",
            "Audio older than its cleanup schedule is removed now and from then on. "
            "Transcripts remain."};
    }
    for (const auto& [old, now, kind] : {std::tuple{before.dictation, after.dictation, "dictation"},
                                         std::tuple{before.note, after.note, "note"}}) {
        if (letsMoreGo(old, now)) {
            return RetentionConfirmation{
                std::string("Remove ") + kind + " audio older than " + ageText(now) + "?",
                "Audio older than " + ageText(now) +
                    " is removed now and from then on. Transcripts remain."};
        }
    }
    return std::nullopt;
}

} // namespace vell
