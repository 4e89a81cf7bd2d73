#pragma once

// The live input level the panel's meter shows while the microphone records: 0 when nothing
// is measured. The app model owns the one instance and feeds it the recorder's smoothed level;
// the meter subscribes and redraws on every change. `update` may be called from any thread;
// subscribers are called on the updating thread (see Published).

#include "VellCore/Concurrency/Published.hpp"
#include "VellCore/Concurrency/Subscription.hpp"

#include <functional>

namespace vell {

class AudioMeterState {
public:
    explicit AudioMeterState(float level = 0.0f) : level_(level) {}

    float level() const { return level_.value(); }
    // Sets the level and tells every subscriber, also when the value is unchanged.
    void update(float level) { level_.set(level); }
    // `onChange` gets every later level; keep the Subscription as long as it should.
    Subscription subscribe(std::function<void(const float&)> onChange) {
        return level_.subscribe(std::move(onChange));
    }

private:
    Published<float> level_;
};

} // namespace vell
