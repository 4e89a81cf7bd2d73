#pragma once

// Which other applications are recording from an input right now: the sound server's record
// streams (PulseAudio source outputs) with the process and application behind each, and a
// notification whenever they change. Linux backend: PulseAudio. Test double:
// testing/Audio/FakeAudioInputActivity.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vell::platform {

struct AudioInputStreamInfo {
    std::int32_t processID = 0;
    // The application's identifier: its desktop-entry id when the server knows one, else the
    // name of its binary; empty when the server knows neither.
    std::string applicationIdentifier;
    // False while the stream is paused (corked).
    bool isRunning = true;

    friend bool operator==(const AudioInputStreamInfo&, const AudioInputStreamInfo&) = default;
};

class AudioInputActivity {
public:
    // Keeps a notification registered; destroying it unregisters (and waits for a call in
    // progress).
    class Watch {
    public:
        virtual ~Watch() = default;
    };

    virtual ~AudioInputActivity() = default;
    // Any thread except a notification's: the record streams of other processes (this process's
    // own streams are left out). Empty when no server answers.
    virtual std::vector<AudioInputStreamInfo> inputStreams() = 0;
    // `changed` runs on the server's thread whenever a record stream appears, goes or changes; it
    // must not call back into this object (hand the work to another thread).
    virtual std::unique_ptr<Watch> watch(std::function<void()> changed) = 0;
};

std::unique_ptr<AudioInputActivity>
makePulseAudioInputActivity(std::string applicationName = "Vell One");

} // namespace vell::platform
