#pragma once

#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"

#include <mutex>
#include <vector>

namespace vell::platform::testing {

// A sound server the test plays: it lists the sources the test set, opens streams that deliver
// only what the test hands them, refuses a stream or reports another format on demand, and
// answers the permission question as told. Any thread may call any member.
class FakeAudioCapture final : public AudioCapture {
public:
    // The test's side of one opened stream.
    class Stream {
    public:
        AudioStreamFormat format;
        std::string uid;

        // Plays the server: the stream is recording.
        void start();
        // Plays the server's real-time thread delivering samples stamped at `hostSeconds`.
        void deliver(const std::vector<float>& samples, std::optional<double> hostSeconds);
        // Plays the stream ending by itself.
        void end(const std::string& reason);
        bool isStopped() const;

    private:
        friend class FakeAudioCapture;
        friend class FakeStreamHandle;
        mutable std::mutex mutex_;
        AudioCaptureHandlers handlers_;
        bool stopped_ = false;
        std::shared_ptr<vell::testing::Signal> changes_;
    };

    std::vector<AudioSourceInfo> sources;
    std::optional<std::string> defaultUID;
    // When set, openStream throws this PlatformError code.
    std::optional<int> refuseOpenWith;
    // When set, streams report this format instead of the one asked for.
    std::optional<AudioStreamFormat> deliveredFormat;
    MicrophoneAuthorization currentAuthorization = MicrophoneAuthorization::authorized;
    bool grantOnRequest = true;

    std::optional<std::string> defaultSourceUID() override;
    std::vector<AudioSourceInfo> inputSources() override;
    std::optional<AudioSourceInfo> source(std::string_view uid) override;
    std::unique_ptr<AudioCaptureStream> openStream(const std::string& uid, AudioStreamFormat format,
                                                   AudioCaptureHandlers handlers) override;
    MicrophoneAuthorization authorization() override;
    bool requestAccess() override;

    // The streams opened so far, oldest first.
    std::vector<std::shared_ptr<Stream>> streams() const;
    std::shared_ptr<Stream> lastStream() const;
    // Notified after a stream is opened and after one stops.
    vell::testing::Signal& changes() const { return *changes_; }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Stream>> streams_;
    std::shared_ptr<vell::testing::Signal> changes_ = std::make_shared<vell::testing::Signal>();
};

} // namespace vell::platform::testing
