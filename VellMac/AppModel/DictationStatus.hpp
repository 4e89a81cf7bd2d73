#pragma once

// Every sentence the app model shows about how a dictation ended and about the readiness of the
// models a dictation needs: the notice cards, the card made from a failure message, and the
// refusal and failure messages. Pure functions; main thread.

#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vell {

struct ModelAvailabilityMap;

// The card the floating panel shows for a notice or a failure.
struct DictationFailureCopy {
    enum class Tone { error, status };

    // Through the failure prefix table: a message beginning with a known prefix gets that
    // entry's title, tone and symbol and the rest of the message as detail (all of it when
    // nothing follows the prefix); any other message the fallback title as an error.
    static DictationFailureCopy fromMessage(std::string_view message,
                                            std::string_view fallbackTitle);

    std::string title;
    std::string detail;
    Tone tone = Tone::error;
    std::string symbol;
    friend bool operator==(const DictationFailureCopy&, const DictationFailureCopy&) = default;
};

enum class DictationStatusNotice {
    meetingCaptureActive,
    dictionaryUnavailable,
    styleUnavailable,
    historyNotSaved,
    deliveryUnconfirmed
};

DictationFailureCopy copy(DictationStatusNotice notice);

// Why a capture is refused. `descriptor` names the model ("This model" without one); seconds
// are given only while the model downloads at a known rate.
std::string refusalMessage(const ModelStoreError& error,
                           const std::optional<ASRModelDescriptor>& descriptor,
                           std::optional<double> remainingSeconds);
std::string voiceDetectionRefusalMessage(const ModelStoreError& error);
// Why a recording failed: the disk-full sentence for a failure classified as storage full, else
// the error's own text; with the preserved note appended when the audio was kept.
std::string captureFailureMessage(const std::exception& error, bool recordingPreserved);

// What the clean-up model's install waits for, from the pending identifiers and the current
// availability; nothing when nothing is waited for.
std::optional<std::string>
cleanupModelInstallWaitMessage(const std::optional<std::set<std::string>>& pendingDependencies,
                               const ModelAvailabilityMap& availability,
                               const std::string& selectedASRModelID);

// The clean-up model could not be prepared; the dictation road repairs it.
struct CleanupModelPreparationError : std::exception {
    const char* what() const noexcept override { return "loadFailed"; }
};

} // namespace vell
