#pragma once

// Reports, whenever the answer changes, which of the applications its owner cares about are
// recording from an input right now (call detection). Reads only: it never opens audio itself.
// `start` and `stop` from any thread; they only queue work on the monitor's own serial
// executor, where the handler is called too: once at every start, then on every change.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/AudioInputActivityMonitoring.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vell {

namespace platform {
class AudioInputActivity;
}

class AudioInputActivityMonitor final : public AudioInputActivityMonitoring {
public:
    // `includes` decides which application identifiers are reported; thread-safe. `activity`
    // must outlive the monitor.
    AudioInputActivityMonitor(std::function<bool(const std::string&)> includes,
                              platform::AudioInputActivity& activity);
    ~AudioInputActivityMonitor() override;

    void start(ChangeHandler onChange) override;
    void stop() override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace vell
