#pragma once

// Noticing which processes use audio input (the meeting prompts watch it to spot a call).
// An object interface: callers keep the one instance and call `stop` on it later. Neither
// operation is async nor can fail.

#include "VellCore/AudioInput/AudioInputProcess.hpp"

#include <functional>
#include <vector>

namespace vell {

class AudioInputActivityMonitoring {
public:
    // Called with the processes that use audio input whenever that list changes; may be
    // invoked from any thread, so it must be safe to call from any thread.
    using ChangeHandler = std::function<void(const std::vector<AudioInputProcess>&)>;

    virtual ~AudioInputActivityMonitoring() = default;

    // From now on, `onChange` receives the list whenever it changes.
    virtual void start(ChangeHandler onChange) = 0;
    // Ends the watching started by `start`.
    virtual void stop() = 0;
};

} // namespace vell
