#include "VellPlatform/testing/Audio/FakeAudioCapture.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"

namespace vell::platform::testing {

class FakeStreamHandle final : public AudioCaptureStream {
public:
    explicit FakeStreamHandle(std::shared_ptr<FakeAudioCapture::Stream> stream)
        : stream_(std::move(stream)) {}
    ~FakeStreamHandle() override { stop(); }
    AudioStreamFormat format() const override { return stream_->format; }
    void stop() override {
        {
            std::lock_guard guard(stream_->mutex_); // waits for a delivery in progress
            stream_->stopped_ = true;
        }
        stream_->changes_->notify();
    }

private:
    std::shared_ptr<FakeAudioCapture::Stream> stream_;
};

void FakeAudioCapture::Stream::start() {
    std::lock_guard guard(mutex_);
    if (!stopped_ && handlers_.started) {
        handlers_.started();
    }
}

void FakeAudioCapture::Stream::deliver(const std::vector<float>& samples,
                                       std::optional<double> hostSeconds) {
    std::lock_guard guard(mutex_);
    if (!stopped_ && handlers_.block) {
        handlers_.block(
            AudioCaptureBlock{samples.data(), samples.size() / format.channelCount, hostSeconds});
    }
}

void FakeAudioCapture::Stream::end(const std::string& reason) {
    {
        std::lock_guard guard(mutex_);
        if (!stopped_ && handlers_.ended) {
            stopped_ = true;
            handlers_.ended(reason);
        }
    }
    changes_->notify();
}

bool FakeAudioCapture::Stream::isStopped() const {
    std::lock_guard guard(mutex_);
    return stopped_;
}

std::optional<std::string> FakeAudioCapture::defaultSourceUID() {
    std::lock_guard guard(mutex_);
    return defaultUID;
}

std::vector<AudioSourceInfo> FakeAudioCapture::inputSources() {
    std::lock_guard guard(mutex_);
    std::vector<AudioSourceInfo> result;
    for (const auto& info : sources) {
        if (!info.isMonitor) {
            result.push_back(info);
        }
    }
    return result;
}

std::optional<AudioSourceInfo> FakeAudioCapture::source(std::string_view uid) {
    std::lock_guard guard(mutex_);
    for (const auto& info : sources) {
        if (info.uid == uid) {
            return info;
        }
    }
    return std::nullopt;
}

std::unique_ptr<AudioCaptureStream> FakeAudioCapture::openStream(const std::string& uid,
                                                                 AudioStreamFormat format,
                                                                 AudioCaptureHandlers handlers) {
    std::lock_guard guard(mutex_);
    if (refuseOpenWith) {
        throw PlatformError(std::string(PlatformError::osStatusDomain), *refuseOpenWith,
                            "Access denied");
    }
    auto stream = std::make_shared<Stream>();
    stream->uid = uid;
    stream->format = deliveredFormat.value_or(format);
    stream->handlers_ = std::move(handlers);
    stream->changes_ = changes_;
    streams_.push_back(stream);
    changes_->notify();
    return std::make_unique<FakeStreamHandle>(stream);
}

MicrophoneAuthorization FakeAudioCapture::authorization() {
    std::lock_guard guard(mutex_);
    return currentAuthorization;
}

bool FakeAudioCapture::requestAccess() {
    std::lock_guard guard(mutex_);
    if (currentAuthorization == MicrophoneAuthorization::notDetermined) {
        currentAuthorization =
            grantOnRequest ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
    }
    return currentAuthorization == MicrophoneAuthorization::authorized;
}

std::vector<std::shared_ptr<FakeAudioCapture::Stream>> FakeAudioCapture::streams() const {
    std::lock_guard guard(mutex_);
    return streams_;
}

std::shared_ptr<FakeAudioCapture::Stream> FakeAudioCapture::lastStream() const {
    std::lock_guard guard(mutex_);
    return streams_.empty() ? nullptr : streams_.back();
}

} // namespace vell::platform::testing
