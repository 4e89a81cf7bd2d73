#pragma once

#include <functional>
#include <memory>

namespace vell {

class CancellationRegistration;

// A shared cancellation flag. Copies observe the same flag; `cancel` may be called from any
// thread. A default-constructed token is empty: it is never cancelled and cannot be.
class CancellationToken {
public:
    CancellationToken() = default;
    // A new token that nobody has cancelled yet.
    static CancellationToken create();
    // A new token that is cancelled whenever `parent` is (and may be cancelled on its own).
    static CancellationToken childOf(const CancellationToken& parent);

    // Any thread. Runs the registered callbacks on the calling thread, once.
    void cancel() const;
    bool isCancelled() const noexcept;
    // Any thread. Runs `callback` on the cancelling thread, or at once here if already cancelled.
    [[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback) const;

    bool operator==(const CancellationToken& other) const noexcept {
        return state_ == other.state_;
    }

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Keeps a cancellation callback registered. Destroying (or `reset`) unregisters it; if the
// callback is running on another thread at that moment, this waits until it has returned, so
// the callback never outlives what it captured. Move-only; destroy it on any thread.
class CancellationRegistration {
public:
    CancellationRegistration() noexcept;
    CancellationRegistration(CancellationRegistration&&) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&&) noexcept;
    ~CancellationRegistration();

    void reset() noexcept;

private:
    friend class CancellationToken;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Inside a task: the task's token (shared with the tasks it awaits). Elsewhere: an empty token.
CancellationToken currentCancellationToken();
// Inside a task: whether the task was cancelled. Elsewhere: false.
bool isCancelled() noexcept;
// Throws CancellationError when the current task was cancelled.
void checkCancellation();
// Registers `callback` on the current task's token (see CancellationToken::onCancel).
[[nodiscard]] CancellationRegistration onCancel(std::function<void()> callback);

} // namespace vell
