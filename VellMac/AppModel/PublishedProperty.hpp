#pragma once

// A property of an observable object (the app model, the settings). Each assignment, also of an
// equal value, first fires the owner's change announcement, then hands the new value to the
// property's own subscribers, then stores it, and last runs the property's observer with the
// old value. So a subscriber that reads the property during the hand-over still sees the old
// value, as the screens expect. Main thread only.

#include "VellCore/Concurrency/Published.hpp"

#include <functional>
#include <utility>
#include <variant>

namespace vell {

// Fires before any published property of its owner changes.
class ChangeAnnouncement {
public:
    Subscription subscribe(std::function<void()> callback) {
        return publisher_.subscribe(
            [callback = std::move(callback)](const std::monostate&) { callback(); });
    }
    void fire() { publisher_.set(std::monostate{}); }

private:
    Published<std::monostate> publisher_;
};

template <class T> class PublishedProperty {
public:
    PublishedProperty(ChangeAnnouncement& owner, T initial)
        : owner_(owner), value_(initial), publisher_(std::move(initial)) {}
    PublishedProperty(const PublishedProperty&) = delete;
    PublishedProperty& operator=(const PublishedProperty&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }

    void set(T newValue) {
        owner_.fire();
        publisher_.set(newValue);
        T old = std::exchange(value_, std::move(newValue));
        if (didSet_) {
            didSet_(old);
        }
    }
    PublishedProperty& operator=(T newValue) {
        set(std::move(newValue));
        return *this;
    }

    // Gets every later value (first the current one, when `sendCurrent`).
    Subscription subscribe(std::function<void(const T&)> callback, bool sendCurrent = false) {
        if (sendCurrent) {
            // The publisher holds the newest value handed over, which is the stored one once an
            // assignment has finished.
            callback(value_);
        }
        return publisher_.subscribe(std::move(callback));
    }

    // Gives the first value while the owner is built: nobody is told and no observer runs.
    void initialize(T value) { value_ = std::move(value); }

    // The observer the owner runs after each store, with the old value.
    void setDidSet(std::function<void(const T& old)> didSet) { didSet_ = std::move(didSet); }

private:
    ChangeAnnouncement& owner_;
    T value_;
    Published<T> publisher_;
    std::function<void(const T&)> didSet_;
};

} // namespace vell
