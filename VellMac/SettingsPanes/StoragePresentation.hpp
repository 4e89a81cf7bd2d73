#pragma once

// What the Storage page shows from the app model's storage state and the retention settings:
// the size texts, the "Storage used" rows, the footer, the clean-up confirmation, and when a
// change of the retention settings must be confirmed before it is made. Pure; main thread.

#include "VellCore/Housekeeping/AudioCleanupSchedule.hpp"
#include "VellCore/Housekeeping/StorageUsageSnapshot.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct StoragePageState {
    StorageUsageSnapshot usage;
    bool isWorking = false;
    std::string message;
};

// "–" before the first measurement, "0 KB" below one byte, else the decimal file size.
std::string storageValue(const StorageUsageSnapshot& usage, std::int64_t bytes);
// "0 KB" below one byte, else the decimal file size.
std::string storageSize(std::int64_t bytes);
std::string storageCleanupDetail(std::int64_t reclaimableBytes);
std::string storageFooter(const StoragePageState& state);
std::string cleanupConfirmationTitle(std::int64_t reclaimableBytes);

struct StorageRow {
    enum class Button { none, manageModels, freeUp, showRecovered };
    std::string label;
    std::string value;
    Button button = Button::none;
    bool buttonEnabled = true;
    friend bool operator==(const StorageRow&, const StorageRow&) = default;
};
// "Total", "Models", "Saved audio", "Other", and "Recovered recordings" while there are any.
std::vector<StorageRow> storageRows(const StoragePageState& state);
bool freeUpEnabled(const StoragePageState& state);

// A retention change that starts a clean-up at once (automatic cleanup on) and lets more audio
// go than the settings did before is confirmed first; anything else is written at once.
struct RetentionSettings {
    bool automaticCleanup = false;
    AudioCleanupSchedule dictation = AudioCleanupSchedule::never;
    AudioCleanupSchedule note = AudioCleanupSchedule::never;
    friend bool operator==(const RetentionSettings&, const RetentionSettings&) = default;
};
struct RetentionConfirmation {
    std::string title;
    std::string message;
    friend bool operator==(const RetentionConfirmation&, const RetentionConfirmation&) = default;
};
std::optional<RetentionConfirmation> retentionChangeConfirmation(const RetentionSettings& before,
                                                                 const RetentionSettings& after);

namespace StorageTexts {
inline constexpr std::string_view cleanupFooter =
    "Timed choices also use a 2 GB limit. Transcripts remain.";
inline constexpr std::string_view confirmationMessage =
    "Only audio due for cleanup and expired temporary files are removed.";
inline constexpr std::string_view retentionConfirmButton = "Clean Up Now";
} // namespace StorageTexts

} // namespace vell
