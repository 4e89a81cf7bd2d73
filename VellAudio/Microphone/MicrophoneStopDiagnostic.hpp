#pragma once

// The one-line key=value report written when a dictation recording stops: what the stop
// bookkeeping said and what the finished file holds. Recorded in the event log as
// "microphone_stop_measurements".

#include "VellCore/Foundation/UUID.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace vell {

namespace platform {
class AudioFiles;
}

struct MicrophoneStopDiagnostic {
    std::string detail;

    // Never fails; reads the file's header (blocking). Any thread.
    static MicrophoneStopDiagnostic inspect(const UUID& captureID,
                                            const std::optional<std::filesystem::path>& fileURL,
                                            std::optional<double> requestedDuration,
                                            std::optional<double> completedDuration,
                                            bool stopFailed, platform::AudioFiles& files);

    // "unavailable", "nonfinite", or the shortest round-trip decimal (60 as "60.0").
    static std::string number(std::optional<double> value);
};

} // namespace vell
