#include "VellAudio/InputActivity/AudioInputActivityMonitor.hpp"

#include "VellPlatform/Audio/AudioInputActivity.hpp"

#include <algorithm>
#include <optional>

namespace vell {

// Everything below is touched only on `queue`.
struct AudioInputActivityMonitor::State : std::enable_shared_from_this<State> {
    std::function<bool(const std::string&)> includes;
    platform::AudioInputActivity* activity = nullptr;
    SerialExecutor queue;
    ChangeHandler handler;
    std::unique_ptr<platform::AudioInputActivity::Watch> watch;
    std::optional<std::vector<AudioInputProcess>> lastReport;

    void report(bool force) {
        if (!handler) {
            return;
        }
        std::vector<AudioInputProcess> list;
        for (const auto& stream : activity->inputStreams()) {
            if (!stream.isRunning || stream.applicationIdentifier.empty() ||
                !includes(stream.applicationIdentifier)) {
                continue;
            }
            AudioInputProcess process{stream.processID, stream.applicationIdentifier};
            if (std::find(list.begin(), list.end(), process) == list.end()) {
                list.push_back(std::move(process)); // one entry per process, however many streams
            }
        }
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.processID != b.processID ? a.processID < b.processID
                                              : a.bundleIdentifier < b.bundleIdentifier;
        });
        if (force || !lastReport || *lastReport != list) {
            lastReport = list;
            handler(list);
        }
    }
};

AudioInputActivityMonitor::AudioInputActivityMonitor(
    std::function<bool(const std::string&)> includes, platform::AudioInputActivity& activity)
    : state_(std::make_shared<State>()) {
    state_->includes = std::move(includes);
    state_->activity = &activity;
}

AudioInputActivityMonitor::~AudioInputActivityMonitor() {
    stop();
}

void AudioInputActivityMonitor::start(ChangeHandler onChange) {
    auto state = state_;
    state->queue.schedule([state, onChange = std::move(onChange)]() mutable {
        const bool hadHandler = static_cast<bool>(state->handler);
        state->handler = std::move(onChange);
        if (!hadHandler) {
            std::weak_ptr<State> weak = state;
            state->watch = state->activity->watch([weak] {
                if (auto alive = weak.lock()) {
                    alive->queue.schedule([weak] {
                        if (auto again = weak.lock()) {
                            again->report(false);
                        }
                    });
                }
            });
        }
        state->report(true);
    });
}

void AudioInputActivityMonitor::stop() {
    auto state = state_;
    state->queue.schedule([state] {
        state->watch.reset();
        state->handler = nullptr;
        state->lastReport.reset();
    });
}

} // namespace vell
