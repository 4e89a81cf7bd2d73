#include "VellAudio/Microphone/MicrophoneStopDiagnostic.hpp"

#include "VellPlatform/Audio/AudioFiles.hpp"

#include <charconv>
#include <chrono>
#include <cmath>

namespace vell {

std::string MicrophoneStopDiagnostic::number(std::optional<double> value) {
    if (!value) {
        return "unavailable";
    }
    if (!std::isfinite(*value)) {
        return "nonfinite";
    }
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *value).ptr;
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

MicrophoneStopDiagnostic MicrophoneStopDiagnostic::inspect(
    const UUID& captureID, const std::optional<std::filesystem::path>& fileURL,
    std::optional<double> requestedDuration, std::optional<double> completedDuration,
    bool stopFailed, platform::AudioFiles& files) {
    const auto began = std::chrono::steady_clock::now();
    std::string state = "missing";
    std::optional<double> fileSeconds;
    std::optional<std::int64_t> frames;
    std::optional<double> rate;
    std::optional<std::uint32_t> formatID;
    std::optional<std::uint32_t> framesPerPacket;
    if (fileURL) {
        try {
            auto reader = files.openReader(*fileURL);
            frames = reader->frameCount();
            rate = reader->sampleRate();
            formatID = reader->formatIdentifier();
            framesPerPacket = reader->framesPerPacket();
            if (std::isfinite(*rate) && *rate > 0) {
                state = "readable";
                fileSeconds = static_cast<double>(*frames) / *rate;
            } else {
                state = "invalid_format";
            }
        } catch (...) {
            state = "unreadable";
        }
    }
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began);
    const auto integer = [](const auto& value) {
        return value ? std::to_string(*value) : std::string("unavailable");
    };
    double completed = completedDuration.value_or(0);
    if (std::isnan(completed)) {
        completed = 0;
    }
    const bool belowMinimum = !completedDuration || std::max(completed, 0.0) < 0.18;
    std::string detail;
    detail += "capture_id=" + captureID.uuidString();
    detail += " request_seconds=" + number(requestedDuration);
    detail += " completion_seconds=" + number(completedDuration);
    detail += " file_state=" + state;
    detail += " file_seconds=" + number(fileSeconds);
    detail += " frames=" + integer(frames);
    detail += " sample_rate=" + number(rate);
    detail += " metadata_ms=" + std::to_string(static_cast<long long>(elapsed.count()));
    detail += " file_format_id=" + integer(formatID);
    detail += " frames_per_packet=" + integer(framesPerPacket);
    detail += std::string(" stop_failed=") + (stopFailed ? "true" : "false");
    detail += std::string(" counter_below_minimum=") + (belowMinimum ? "true" : "false");
    return MicrophoneStopDiagnostic{detail};
}

} // namespace vell
