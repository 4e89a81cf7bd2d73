#pragma once

// The sound server's capture side as the audio subsystem needs it: the input sources (named by
// their stable identifier, the device "UID"), the default source, record streams of 32-bit
// float samples, and whether the user allows microphone capture. Linux backend: PulseAudio
// (also served by PipeWire). Test double: testing/Audio/FakeAudioCapture.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::platform {

struct AudioSourceInfo {
    // The server's stable name of the source (its UID).
    std::string uid;
    // The human-readable description.
    std::string name;
    // A monitor of an output (system audio), not a microphone.
    bool isMonitor = false;

    friend bool operator==(const AudioSourceInfo&, const AudioSourceInfo&) = default;
};

// Interleaved 32-bit float samples at a rate with a channel count.
struct AudioStreamFormat {
    double sampleRate = 48000;
    std::uint32_t channelCount = 1;

    friend bool operator==(const AudioStreamFormat&, const AudioStreamFormat&) = default;
};

// One block as the server delivers it. The pointer is valid for the call only.
struct AudioCaptureBlock {
    const float* samples = nullptr;
    std::size_t frameCount = 0;
    // Host time (CLOCK_MONOTONIC seconds) of the first sample: derived from the count of samples
    // since a per-stream anchor, so delivery jitter never reads as a gap. nullopt: unknown.
    std::optional<double> hostSeconds;
};

struct AudioCaptureHandlers {
    // Any thread, at most once: the stream is recording.
    std::function<void()> started;
    // The server's real-time thread: must not lock, wait or allocate.
    std::function<void(const AudioCaptureBlock&)> block;
    // Any thread, at most once: the stream ended by itself (device removed, server gone), with
    // the server's description of why. Not called after `stop()`.
    std::function<void(const std::string&)> ended;
};

// One record stream. Destroying it stops it.
class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    // The format the server actually delivers, which may differ from the one asked for.
    virtual AudioStreamFormat format() const = 0;
    // Any thread except a handler's: ends the stream; when it returns no handler runs any more
    // and none will. Idempotent.
    virtual void stop() = 0;
};

enum class MicrophoneAuthorization { notDetermined, restricted, denied, authorized };

// All members may be called from any thread except the server's callback thread, and may
// block briefly on the server.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;

    // The default input source, when there is one.
    virtual std::optional<std::string> defaultSourceUID() = 0;
    // Microphones (monitor sources excluded), in the server's order.
    virtual std::vector<AudioSourceInfo> inputSources() = 0;
    // Any source with exactly this identifier, monitors included; nullopt when none.
    virtual std::optional<AudioSourceInfo> source(std::string_view uid) = 0;
    // Opens a record stream on the source. Throws PlatformError when the server refuses it.
    virtual std::unique_ptr<AudioCaptureStream>
    openStream(const std::string& uid, AudioStreamFormat format, AudioCaptureHandlers handlers) = 0;

    virtual MicrophoneAuthorization authorization() = 0;
    // Asks the user when undecided; true when access is granted.
    virtual bool requestAccess() = 0;
};

// The machine's sound server (PulseAudio protocol). One connection per instance, made on first
// use; when no server answers, the lists are empty and `openStream` throws. Linux has no
// microphone permission: `authorization()` is always `authorized`.
std::unique_ptr<AudioCapture> makePulseAudioCapture(std::string applicationName = "Vell One");

} // namespace vell::platform
