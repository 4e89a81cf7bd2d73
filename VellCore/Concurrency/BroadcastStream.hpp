#pragma once

#include "VellCore/Concurrency/AsyncStream.hpp"

#include <list>
#include <memory>
#include <mutex>

namespace vell {

// One producer, many subscribers: each subscriber's stream gets every element sent after it
// subscribed, with its own buffering. All members may be called from any thread.
template <class T> class BroadcastStream {
public:
    BroadcastStream() : state_(std::make_shared<State>()) {}
    BroadcastStream(const BroadcastStream&) = delete;
    BroadcastStream& operator=(const BroadcastStream&) = delete;
    // Ends every subscriber's stream.
    ~BroadcastStream() { finish(); }

    // A stream of the elements sent from now on. After finish, the stream is already ended
    // (with the finishing error, if any). Destroying it unsubscribes.
    AsyncStream<T> subscribe(BufferingPolicy policy = BufferingPolicy::unbounded()) {
        auto [stream, continuation] = AsyncStream<T>::make(policy);
        std::unique_lock lock(state_->mutex);
        if (state_->finished) {
            lock.unlock();
            continuation.finish(state_->error);
            return std::move(stream);
        }
        auto position = state_->subscribers.insert(state_->subscribers.end(), continuation);
        lock.unlock();
        continuation.onTermination([weak = std::weak_ptr<State>(state_), position](auto) {
            if (auto state = weak.lock()) {
                std::lock_guard guard(state->mutex);
                if (!state->finished) {
                    state->subscribers.erase(position);
                }
            }
        });
        return std::move(stream);
    }

    // Gives `value` to every current subscriber. Concurrent sends reach all subscribers in the
    // same order.
    void send(const T& value) {
        std::lock_guard lock(state_->mutex);
        for (const auto& continuation : state_->subscribers) {
            continuation.yield(value);
        }
    }

    void finish() { finish(nullptr); }
    void finish(std::exception_ptr error) {
        std::list<typename AsyncStream<T>::Continuation> subscribers;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->finished) {
                return;
            }
            state_->finished = true;
            state_->error = error;
            subscribers.swap(state_->subscribers);
        }
        for (const auto& continuation : subscribers) {
            continuation.finish(error);
        }
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->subscribers.size();
    }

private:
    struct State {
        std::mutex mutex;
        std::list<typename AsyncStream<T>::Continuation> subscribers;
        bool finished = false;
        std::exception_ptr error;
    };
    std::shared_ptr<State> state_;
};

} // namespace vell
