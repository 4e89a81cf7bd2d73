#pragma once

#include "VellCore/Concurrency/DeliveryQueue.hpp"
#include "VellCore/Concurrency/Subscription.hpp"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vell {

// A current value plus subscribers told of every change. `set` from any thread. Subscribers are
// called with no lock held, one call at a time, each getting the values in the order they were
// set: by the setting thread, or, when another thread is telling subscribers already, by that
// thread before it returns. A callback may set another value (delivered after the current round),
// subscribe or unsubscribe. Unsubscribing waits for a call in progress on another thread, so a
// callback never runs after its Subscription is gone.
template <class T> class Published {
public:
    explicit Published(T initial = T{}) : state_(std::make_shared<State>(std::move(initial))) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T value() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    // Stores `newValue` and tells every subscriber.
    void set(T newValue) {
        bool deliver = false;
        {
            std::lock_guard lock(state_->mutex);
            state_->value = newValue;
            deliver = state_->deliveries.push(Delivery{std::move(newValue), state_->entries});
        }
        if (deliver) {
            std::shared_ptr<State> state = state_; // a callback may destroy this publisher
            state->drain();
        }
    }

    // `callback` gets every later value (and first the current one, when `sendCurrent`).
    Subscription subscribe(std::function<void(const T&)> callback, bool sendCurrent = false) {
        auto entry = std::make_shared<Entry>(std::move(callback));
        bool deliver = false;
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
            if (sendCurrent) {
                deliver = state_->deliveries.push(Delivery{state_->value, {entry}});
            }
        }
        if (deliver) {
            std::shared_ptr<State> state = state_; // a callback may destroy this publisher
            state->drain();
        }
        return Subscription([weak = std::weak_ptr<State>(state_), entry] {
            entry->deactivate();
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                std::erase(state->entries, entry);
            }
        });
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->entries.size();
    }

private:
    struct Entry {
        explicit Entry(std::function<void(const T&)> c) : callback(std::move(c)) {}
        void call(const T& value) {
            {
                std::lock_guard lock(mutex);
                if (!active) {
                    return;
                }
                caller = std::this_thread::get_id();
            }
            struct Done {
                Entry& entry;
                ~Done() {
                    std::lock_guard lock(entry.mutex);
                    entry.caller = {};
                    entry.idle.notify_all();
                }
            } done{*this};
            callback(value);
        }
        // Waits for a call on another thread; a callback may unsubscribe itself.
        void deactivate() {
            std::unique_lock lock(mutex);
            active = false;
            const auto self = std::this_thread::get_id();
            idle.wait(lock, [&] { return caller == std::thread::id() || caller == self; });
        }
        std::function<void(const T&)> callback;
        std::mutex mutex;
        std::condition_variable idle;
        std::thread::id caller; // the thread in `callback`, if any
        bool active = true;
    };
    struct Delivery {
        T value;
        std::vector<std::shared_ptr<Entry>> entries; // the subscribers when it was set
    };
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        void drain() {
            deliveries.drain(mutex, [](const Delivery& delivery) {
                for (const auto& entry : delivery.entries) {
                    entry->call(delivery.value);
                }
            });
        }
        std::mutex mutex;
        T value;
        std::vector<std::shared_ptr<Entry>> entries;
        detail::DeliveryQueue<Delivery> deliveries;
    };

    std::shared_ptr<State> state_;
};

} // namespace vell
