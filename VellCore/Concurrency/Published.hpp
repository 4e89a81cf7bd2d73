#pragma once

#include "VellCore/Concurrency/Subscription.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace vell {

// A current value plus subscribers told of every change. `set` from any thread; subscribers are
// called on the setting thread, outside the value's lock, in the order values were set.
// Unsubscribing waits for a call in progress on another thread, so a callback never runs after
// its Subscription is gone.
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
        std::lock_guard order(state_->notifyMutex);
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(state_->mutex);
            state_->value = newValue;
            entries = state_->entries;
        }
        for (const auto& entry : entries) {
            entry->call(newValue);
        }
    }

    // `callback` gets every later value (and first the current one, when `sendCurrent`).
    Subscription subscribe(std::function<void(const T&)> callback, bool sendCurrent = false) {
        auto entry = std::make_shared<Entry>(std::move(callback));
        std::lock_guard order(state_->notifyMutex);
        std::optional<T> current;
        {
            std::lock_guard lock(state_->mutex);
            state_->entries.push_back(entry);
            if (sendCurrent) {
                current.emplace(state_->value);
            }
        }
        if (current) {
            entry->call(*current);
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
            std::lock_guard lock(callMutex);
            if (active) {
                callback(value);
            }
        }
        void deactivate() {
            std::lock_guard lock(callMutex); // waits for a call on another thread
            active = false;
        }
        std::function<void(const T&)> callback;
        std::recursive_mutex callMutex; // recursive: a callback may unsubscribe itself
        bool active = true;
    };
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        std::mutex mutex;
        std::recursive_mutex notifyMutex; // recursive: a callback may set again
        T value;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    std::shared_ptr<State> state_;
};

} // namespace vell
