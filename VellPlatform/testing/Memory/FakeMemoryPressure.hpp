#pragma once

#include "VellPlatform/Memory/MemoryPressure.hpp"

#include <mutex>

namespace vell::platform::testing {

// Starts sources the test fires by hand with `signal`.
class FakeMemoryPressure final : public MemoryPressureMonitor {
public:
    std::unique_ptr<MemoryPressureSource>
    start(std::function<void(MemoryPressureLevel)> handler) override {
        std::lock_guard lock(state_->mutex);
        ++state_->starts;
        state_->handler = std::move(handler);
        return std::make_unique<Source>(state_);
    }
    // Calls the handler of the live source, if any, on the calling thread.
    void signal(MemoryPressureLevel level) {
        std::function<void(MemoryPressureLevel)> handler;
        {
            std::lock_guard lock(state_->mutex);
            handler = state_->handler;
        }
        if (handler) {
            handler(level);
        }
    }
    int starts() const {
        std::lock_guard lock(state_->mutex);
        return state_->starts;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::function<void(MemoryPressureLevel)> handler;
        int starts = 0;
    };
    struct Source final : MemoryPressureSource {
        explicit Source(std::shared_ptr<State> state) : state(std::move(state)) {}
        ~Source() override {
            std::lock_guard lock(state->mutex);
            state->handler = nullptr;
        }
        std::shared_ptr<State> state;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace vell::platform::testing
