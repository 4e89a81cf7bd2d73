#pragma once

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/DeliveryQueue.hpp"

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vell {

// One producer, many subscribers: each subscriber's stream gets every element sent after it
// subscribed, with its own buffering. All members may be called from any thread; subscribers'
// streams are fed with no lock held, so whatever a yield sets off may send, subscribe or
// unsubscribe.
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
        std::unique_lock lock(state_->mutex);
        if (state_->finished) {
            return;
        }
        deliver(lock, Delivery{value, {}, state_->subscribersNow()});
    }

    void finish() { finish(nullptr); }
    // Ends every subscriber's stream after the elements already sent.
    void finish(std::exception_ptr error) {
        std::unique_lock lock(state_->mutex);
        if (state_->finished) {
            return;
        }
        state_->finished = true;
        state_->error = error;
        auto subscribers = state_->subscribersNow();
        state_->subscribers.clear();
        deliver(lock, Delivery{std::nullopt, error, std::move(subscribers)});
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->subscribers.size();
    }

private:
    using Continuation = typename AsyncStream<T>::Continuation;
    // An element, or (when empty) the end, for the subscribers of the moment it was queued.
    struct Delivery {
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<Continuation> to;
    };
    struct State {
        std::vector<Continuation> subscribersNow() const {
            return {subscribers.begin(), subscribers.end()};
        }
        std::mutex mutex;
        std::list<Continuation> subscribers;
        bool finished = false;
        std::exception_ptr error;
        detail::DeliveryQueue<Delivery> deliveries;
    };

    void deliver(std::unique_lock<std::mutex>& lock, Delivery delivery) {
        const bool drain = state_->deliveries.push(std::move(delivery));
        lock.unlock();
        if (!drain) {
            return;
        }
        std::shared_ptr<State> state = state_; // a subscriber may destroy this broadcast
        state->deliveries.drain(state->mutex, [](const Delivery& item) {
            for (const auto& continuation : item.to) {
                if (item.value) {
                    continuation.yield(*item.value);
                } else {
                    continuation.finish(item.error);
                }
            }
        });
    }

    std::shared_ptr<State> state_;
};

} // namespace vell
