#pragma once

#include <functional>
#include <utility>

namespace vell {

// Keeps a change subscription alive; destroying it (or `cancel`) unsubscribes. Safe when the
// publisher is already gone. Move-only; may be destroyed on any thread.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe)
        : unsubscribe_(std::move(unsubscribe)) {}
    Subscription(Subscription&& other) noexcept
        : unsubscribe_(std::exchange(other.unsubscribe_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            unsubscribe_ = std::exchange(other.unsubscribe_, {});
        }
        return *this;
    }
    ~Subscription() { cancel(); }

    void cancel() noexcept {
        if (auto unsubscribe = std::exchange(unsubscribe_, {})) {
            unsubscribe();
        }
    }

private:
    std::function<void()> unsubscribe_;
};

} // namespace vell
