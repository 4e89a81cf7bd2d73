#include "VellPlatform/Audio/AudioCapture.hpp"
#include "VellPlatform/Audio/AudioInputActivity.hpp"
#include "VellPlatform/Audio/AudioRoutes.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unistd.h>

namespace vell::platform {
namespace {

double monotonicSeconds() noexcept {
    timespec spec{};
    clock_gettime(CLOCK_MONOTONIC, &spec);
    return static_cast<double>(spec.tv_sec) + static_cast<double>(spec.tv_nsec) * 1e-9;
}

[[noreturn]] void throwPulse(int code, const std::string& what) {
    throw PlatformError(std::string(PlatformError::osStatusDomain), code,
                        what + ": " + pa_strerror(code));
}

// Holds the mainloop lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) {
        pa_threaded_mainloop_lock(loop_);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// One threaded mainloop and one context, shared by the service and its streams.
class Connection {
public:
    explicit Connection(std::string name) : name_(std::move(name)) {}
    ~Connection() {
        if (loop_ == nullptr) {
            return;
        }
        {
            LoopLock lock(loop_);
            if (context_ != nullptr) {
                pa_context_set_state_callback(context_, nullptr, nullptr);
                pa_context_disconnect(context_);
                pa_context_unref(context_);
            }
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

    // Connects on first use. With the loop locked by the caller; false when no server answers.
    bool ensureConnected() {
        if (loop_ == nullptr) {
            loop_ = pa_threaded_mainloop_new();
            if (loop_ != nullptr && pa_threaded_mainloop_start(loop_) < 0) {
                pa_threaded_mainloop_free(loop_);
                loop_ = nullptr;
            }
            if (loop_ == nullptr) {
                return false;
            }
            pa_threaded_mainloop_lock(loop_);
        }
        if (context_ != nullptr && pa_context_get_state(context_) == PA_CONTEXT_READY) {
            return true;
        }
        if (context_ != nullptr) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), name_.c_str());
        if (context_ == nullptr) {
            return false;
        }
        pa_context_set_state_callback(
            context_,
            [](pa_context*, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            loop_);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return false;
        }
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                return true;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }

    // Locks the loop (starting it on first use) for the caller's scope.
    std::unique_ptr<LoopLock> lock() {
        std::lock_guard guard(startMutex_);
        if (loop_ == nullptr) {
            const bool connected = ensureConnected(); // leaves the new loop locked
            if (loop_ == nullptr) {
                return nullptr;
            }
            pa_threaded_mainloop_unlock(loop_);
            (void)connected;
        }
        return std::make_unique<LoopLock>(loop_);
    }

    // Waits, with the loop locked, until the operation has finished.
    void wait(pa_operation* operation) {
        if (operation == nullptr) {
            return;
        }
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_threaded_mainloop_wait(loop_);
        }
        pa_operation_unref(operation);
    }

private:
    std::string name_;
    std::mutex startMutex_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

class PulseStream final : public AudioCaptureStream {
public:
    PulseStream(std::shared_ptr<Connection> connection, AudioStreamFormat format,
                AudioCaptureHandlers handlers)
        : connection_(std::move(connection)), format_(format), handlers_(std::move(handlers)) {}
    ~PulseStream() override { stop(); }

    AudioStreamFormat format() const override { return format_; }

    void stop() override {
        LoopLock lock(connection_->loop());
        if (stream_ == nullptr) {
            return;
        }
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // With the loop locked.
    void connect(const std::string& uid) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(format_.sampleRate),
                            static_cast<std::uint8_t>(format_.channelCount)};
        if (!pa_sample_spec_valid(&spec)) {
            throwPulse(PA_ERR_INVALID, "The capture format is not valid");
        }
        pa_channel_map map;
        pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
        stream_ = pa_stream_new(connection_->context(), "Vell One microphone", &spec, &map);
        if (stream_ == nullptr) {
            throwPulse(pa_context_errno(connection_->context()), "The record stream was refused");
        }
        pa_stream_set_state_callback(stream_, &PulseStream::onState, this);
        pa_stream_set_read_callback(stream_, &PulseStream::onRead, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &spec));
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(stream_, uid.c_str(), &attributes, flags) < 0) {
            const int code = pa_context_errno(connection_->context());
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_unref(stream_);
            stream_ = nullptr;
            throwPulse(code, "The record stream could not be connected");
        }
    }

private:
    static void onState(pa_stream* stream, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY && !me->startedSent_) {
            me->startedSent_ = true;
            if (me->handlers_.started) {
                me->handlers_.started();
            }
        } else if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) &&
                   !me->endedSent_) {
            me->endedSent_ = true;
            if (me->handlers_.ended) {
                me->handlers_.ended(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
            }
        }
        pa_threaded_mainloop_signal(me->connection_->loop(), 0);
    }

    // The server's thread: no lock of ours, no allocation.
    static void onRead(pa_stream* stream, std::size_t, void* self) {
        auto* me = static_cast<PulseStream*>(self);
        const std::size_t frameBytes = sizeof(float) * me->format_.channelCount;
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            const std::size_t frames = bytes / frameBytes;
            if (!me->anchored_) {
                // The newest sample is about now; time runs from there by sample count only.
                me->anchor_ =
                    monotonicSeconds() - static_cast<double>(frames) / me->format_.sampleRate;
                me->anchored_ = true;
            }
            const double host =
                me->anchor_ + static_cast<double>(me->delivered_) / me->format_.sampleRate;
            if (data != nullptr && me->handlers_.block) {
                me->handlers_.block(
                    AudioCaptureBlock{static_cast<const float*>(data), frames, host});
            }
            me->delivered_ += frames; // a hole still counts as time passing
            pa_stream_drop(stream);
        }
    }

    std::shared_ptr<Connection> connection_;
    AudioStreamFormat format_;
    AudioCaptureHandlers handlers_;
    pa_stream* stream_ = nullptr;
    bool startedSent_ = false;
    bool endedSent_ = false;
    bool anchored_ = false;
    double anchor_ = 0;
    std::uint64_t delivered_ = 0;
};

class PulseAudioCapture final : public AudioCapture {
public:
    explicit PulseAudioCapture(std::string name)
        : connection_(std::make_shared<Connection>(std::move(name))) {}

    std::optional<std::string> defaultSourceUID() override {
        auto lock = connection_->lock();
        if (!lock || !connection_->ensureConnected()) {
            return std::nullopt;
        }
        struct Answer {
            pa_threaded_mainloop* loop;
            std::optional<std::string> name;
        } answer{connection_->loop(), std::nullopt};
        connection_->wait(pa_context_get_server_info(
            connection_->context(),
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* out = static_cast<Answer*>(data);
                if (info != nullptr && info->default_source_name != nullptr &&
                    *info->default_source_name != '\0') {
                    out->name = info->default_source_name;
                }
                pa_threaded_mainloop_signal(out->loop, 0);
            },
            &answer));
        return answer.name;
    }

    std::vector<AudioSourceInfo> inputSources() override {
        std::vector<AudioSourceInfo> result;
        for (AudioSourceInfo& info : allSources()) {
            if (!info.isMonitor) {
                result.push_back(std::move(info));
            }
        }
        return result;
    }

    std::optional<AudioSourceInfo> source(std::string_view uid) override {
        for (AudioSourceInfo& info : allSources()) {
            if (info.uid == uid) {
                return std::move(info);
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<AudioCaptureStream> openStream(const std::string& uid, AudioStreamFormat format,
                                                   AudioCaptureHandlers handlers) override {
        auto stream = std::make_unique<PulseStream>(connection_, format, std::move(handlers));
        auto lock = connection_->lock();
        if (!lock || !connection_->ensureConnected()) {
            throwPulse(PA_ERR_CONNECTIONREFUSED, "The sound server is not available");
        }
        stream->connect(uid);
        return stream;
    }

    MicrophoneAuthorization authorization() override { return MicrophoneAuthorization::authorized; }
    bool requestAccess() override { return true; }

private:
    std::vector<AudioSourceInfo> allSources() {
        std::vector<AudioSourceInfo> result;
        auto lock = connection_->lock();
        if (!lock || !connection_->ensureConnected()) {
            return result;
        }
        struct Answer {
            pa_threaded_mainloop* loop;
            std::vector<AudioSourceInfo>* list;
        } answer{connection_->loop(), &result};
        connection_->wait(pa_context_get_source_info_list(
            connection_->context(),
            [](pa_context*, const pa_source_info* info, int last, void* data) {
                auto* out = static_cast<Answer*>(data);
                if (last == 0 && info != nullptr) {
                    out->list->push_back(AudioSourceInfo{
                        info->name, info->description ? info->description : info->name,
                        info->monitor_of_sink != PA_INVALID_INDEX});
                }
                pa_threaded_mainloop_signal(out->loop, 0);
            },
            &answer));
        return result;
    }

    std::shared_ptr<Connection> connection_;
};

class PulseAudioInputActivity final : public AudioInputActivity {
public:
    explicit PulseAudioInputActivity(std::string name)
        : connection_(std::make_shared<Connection>(std::move(name))) {}

    std::vector<AudioInputStreamInfo> inputStreams() override {
        std::vector<AudioInputStreamInfo> result;
        auto lock = connection_->lock();
        if (!lock || !connection_->ensureConnected()) {
            return result;
        }
        struct Answer {
            pa_threaded_mainloop* loop;
            std::vector<AudioInputStreamInfo>* list;
        } answer{connection_->loop(), &result};
        connection_->wait(pa_context_get_source_output_info_list(
            connection_->context(),
            [](pa_context*, const pa_source_output_info* info, int last, void* data) {
                auto* out = static_cast<Answer*>(data);
                if (last == 0 && info != nullptr) {
                    const char* pid =
                        pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
                    const char* app = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_ID);
                    const char* binary =
                        pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
                    AudioInputStreamInfo stream;
                    stream.processID =
                        pid ? static_cast<std::int32_t>(std::strtol(pid, nullptr, 10)) : 0;
                    stream.applicationIdentifier = app ? app : (binary ? binary : "");
                    stream.isRunning = info->corked == 0;
                    if (stream.processID != static_cast<std::int32_t>(::getpid())) {
                        out->list->push_back(std::move(stream));
                    }
                }
                pa_threaded_mainloop_signal(out->loop, 0);
            },
            &answer));
        return result;
    }

    std::unique_ptr<Watch> watch(std::function<void()> changed) override {
        auto lock = connection_->lock();
        if (!lock || !connection_->ensureConnected()) {
            return std::make_unique<Watch>();
        }
        auto watch = std::make_unique<SubscriptionWatch>(connection_, std::move(changed));
        pa_context_set_subscribe_callback(
            connection_->context(),
            [](pa_context*, pa_subscription_event_type_t, std::uint32_t, void* self) {
                static_cast<SubscriptionWatch*>(self)->changed();
            },
            watch.get());
        connection_->wait(pa_context_subscribe(
            connection_->context(), PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT,
            [](pa_context*, int, void* loop) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
            },
            connection_->loop()));
        return watch;
    }

private:
    class SubscriptionWatch final : public Watch {
    public:
        SubscriptionWatch(std::shared_ptr<Connection> connection, std::function<void()> changed)
            : connection_(std::move(connection)), changed_(std::move(changed)) {}
        ~SubscriptionWatch() override {
            LoopLock lock(connection_->loop()); // no notification runs while we hold the loop
            pa_context_set_subscribe_callback(connection_->context(), nullptr, nullptr);
        }
        void changed() {
            if (changed_) {
                changed_();
            }
        }

    private:
        std::shared_ptr<Connection> connection_;
        std::function<void()> changed_;
    };

    std::shared_ptr<Connection> connection_;
};

// What the server's device properties say, as the routes' four-character codes.
std::uint32_t transportOf(const pa_proplist* properties) {
    const auto get = [&](const char* key) {
        const char* value = pa_proplist_gets(properties, key);
        return std::string(value ? value : "");
    };
    const std::string bus = get(PA_PROP_DEVICE_BUS);
    const std::string api = get(PA_PROP_DEVICE_API);
    if (api == "bluez" || bus == "bluetooth") {
        return fourCharacterCode("blue");
    }
    if (bus == "usb") {
        return fourCharacterCode("usb ");
    }
    if (bus == "firewire") {
        return fourCharacterCode("1394");
    }
    if (bus == "pci" || bus == "isa" || bus == "platform") {
        return get(PA_PROP_DEVICE_FORM_FACTOR) == "internal" || bus != "pci"
                   ? fourCharacterCode("bltn")
                   : fourCharacterCode("pci ");
    }
    if (bus.empty() && api.empty()) {
        return fourCharacterCode("virt"); // a null sink, a remap, a network tunnel
    }
    return 0;
}

struct PortCodes {
    std::uint32_t terminal;
    std::uint32_t dataSource;
};

std::optional<PortCodes> portCodes(std::uint32_t type) {
    switch (type) {
    case PA_DEVICE_PORT_TYPE_SPEAKER:
        return PortCodes{fourCharacterCode("spkr"), fourCharacterCode("ispk")};
    case PA_DEVICE_PORT_TYPE_HEADPHONES:
    case PA_DEVICE_PORT_TYPE_HEADSET:
        return PortCodes{fourCharacterCode("hdph"), fourCharacterCode("hdpn")};
    case PA_DEVICE_PORT_TYPE_LINE:
        return PortCodes{fourCharacterCode("line"), fourCharacterCode("line")};
    case PA_DEVICE_PORT_TYPE_SPDIF:
        return PortCodes{fourCharacterCode("spdf"), fourCharacterCode("spdf")};
    case PA_DEVICE_PORT_TYPE_HDMI:
        return PortCodes{fourCharacterCode("hdmi"), fourCharacterCode("hdmi")};
    case PA_DEVICE_PORT_TYPE_HANDSET:
        return PortCodes{fourCharacterCode("rspk"), fourCharacterCode("rspk")};
    default:
        return std::nullopt;
    }
}

class PulseAudioRoutes final : public AudioRoutes {
public:
    explicit PulseAudioRoutes(std::string name)
        : connection_(std::make_shared<Connection>(std::move(name))) {}

    std::optional<AudioRouteDevice> defaultOutput() override { return device(true); }
    std::optional<AudioRouteDevice> defaultInput() override { return device(false); }

private:
    struct Answer {
        pa_threaded_mainloop* loop;
        bool output;
        std::optional<std::string> defaultName;
        std::optional<AudioRouteDevice> device;
    };

    template <class Info> static void describe(const Info* info, bool output, Answer* out) {
        AudioRouteDevice device;
        device.name = info->description ? info->description : info->name;
        device.transportCode = transportOf(info->proplist); // 0: not one the table knows
        if (output && info->active_port != nullptr) {
            if (auto codes = portCodes(info->active_port->type)) {
                device.outputStreamTerminals.push_back(codes->terminal);
                device.outputDataSources.push_back(codes->dataSource);
                device.dataSourceNames[codes->dataSource] =
                    info->active_port->description ? info->active_port->description : "";
                device.dataSourceKinds[codes->dataSource] = codes->terminal;
            }
        }
        out->device = std::move(device);
    }

    std::optional<AudioRouteDevice> device(bool output) {
        auto lock = connection_->lock();
        if (!lock || !connection_->ensureConnected()) {
            return std::nullopt;
        }
        Answer answer{connection_->loop(), output, std::nullopt, std::nullopt};
        connection_->wait(pa_context_get_server_info(
            connection_->context(),
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* out = static_cast<Answer*>(data);
                if (info != nullptr) {
                    const char* name =
                        out->output ? info->default_sink_name : info->default_source_name;
                    if (name != nullptr && *name != '\0') {
                        out->defaultName = name;
                    }
                }
                pa_threaded_mainloop_signal(out->loop, 0);
            },
            &answer));
        if (!answer.defaultName) {
            return std::nullopt;
        }
        if (output) {
            connection_->wait(pa_context_get_sink_info_by_name(
                connection_->context(), answer.defaultName->c_str(),
                [](pa_context*, const pa_sink_info* info, int last, void* data) {
                    auto* out = static_cast<Answer*>(data);
                    if (last == 0 && info != nullptr) {
                        describe(info, true, out);
                    }
                    pa_threaded_mainloop_signal(out->loop, 0);
                },
                &answer));
        } else {
            connection_->wait(pa_context_get_source_info_by_name(
                connection_->context(), answer.defaultName->c_str(),
                [](pa_context*, const pa_source_info* info, int last, void* data) {
                    auto* out = static_cast<Answer*>(data);
                    if (last == 0 && info != nullptr) {
                        describe(info, false, out);
                    }
                    pa_threaded_mainloop_signal(out->loop, 0);
                },
                &answer));
        }
        return answer.device;
    }

    std::shared_ptr<Connection> connection_;
};

} // namespace

std::unique_ptr<AudioRoutes> makePulseAudioRoutes(std::string applicationName) {
    return std::make_unique<PulseAudioRoutes>(std::move(applicationName));
}

std::unique_ptr<AudioInputActivity> makePulseAudioInputActivity(std::string applicationName) {
    return std::make_unique<PulseAudioInputActivity>(std::move(applicationName));
}

std::unique_ptr<AudioCapture> makePulseAudioCapture(std::string applicationName) {
    return std::make_unique<PulseAudioCapture>(std::move(applicationName));
}

} // namespace vell::platform
