#pragma once

#include "VellCore/Concurrency/Task.hpp"

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace vell {

// How many elements a stream keeps while its consumer is not waiting, and which ones.
struct BufferingPolicy {
    enum class Kind {
        unbounded,       // keep every element
        bufferingOldest, // keep the first `limit`; later elements are dropped
        bufferingNewest, // keep the last `limit`; the oldest is dropped to make room
    };
    Kind kind = Kind::unbounded;
    std::size_t limit = 0;

    static BufferingPolicy unbounded() { return {}; }
    static BufferingPolicy oldest(std::size_t limit) { return {Kind::bufferingOldest, limit}; }
    static BufferingPolicy newest(std::size_t limit) { return {Kind::bufferingNewest, limit}; }
};

// Why a stream ended: its producer finished it, or its consumer went away (the stream was
// destroyed, or the consuming task was cancelled while reading).
enum class StreamTermination { finished, cancelled };

// What became of a yielded element.
enum class YieldResult {
    enqueued,   // delivered to the waiting consumer or buffered
    dropped,    // the buffer was full: this element (oldest policy) or the oldest one was dropped
    terminated, // the stream had ended; the element was discarded
};

namespace detail {

template <class T> class StreamState {
public:
    explicit StreamState(BufferingPolicy policy) : policy_(policy) {}

    YieldResult yield(T value) {
        std::unique_lock lock(mutex_);
        if (terminated_) {
            return YieldResult::terminated;
        }
        if (waiter_ && waiter_->wait.tryClaim()) {
            Waiter* waiter = std::exchange(waiter_, nullptr);
            waiter->element.emplace(std::move(value));
            lock.unlock();
            waiter->wait.deliver(waiter->handle, waiter->executor);
            return YieldResult::enqueued;
        }
        return buffer(std::move(value));
    }

    void finish(std::exception_ptr error) { terminate(StreamTermination::finished, error); }

    void onTermination(std::function<void(StreamTermination)> callback) {
        std::unique_lock lock(mutex_);
        if (!terminated_) {
            onTermination_ = std::move(callback);
            return;
        }
        const auto reason = reason_;
        lock.unlock();
        if (callback) {
            callback(reason);
        }
    }

    void cancel() { terminate(StreamTermination::cancelled, nullptr); }

    // One waiting consumer at a time.
    struct Waiter {
        std::coroutine_handle<> handle;
        Executor* executor = nullptr;
        std::optional<T> element;
        std::exception_ptr error;
        bool cancelled = false;
        WaitState wait;
    };

    struct NextAwaiter {
        StreamState& state;
        CancellationToken token;
        Waiter waiter;
        CancellationRegistration registration;
        std::optional<std::optional<T>> immediate;
        std::exception_ptr error;

        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> handle) {
            waiter.handle = handle;
            waiter.executor = &detail::homeExecutor();
            if (!state.takeOrWait(waiter, immediate, error)) {
                return false;
            }
            registration = token.onCancel([this] {
                if (waiter.wait.tryClaim()) {
                    state.withdraw(waiter);
                    waiter.cancelled = true;
                    waiter.wait.deliver(waiter.handle, waiter.executor);
                }
            });
            return waiter.wait.finishSuspend();
        }
        std::optional<T> await_resume() {
            registration.reset();
            if (waiter.cancelled) {
                state.cancel();
                return std::nullopt;
            }
            if (error) {
                std::rethrow_exception(error);
            }
            if (waiter.error) {
                std::rethrow_exception(waiter.error);
            }
            if (immediate) {
                return std::move(*immediate);
            }
            return std::move(waiter.element); // empty: the stream ended while waiting
        }
    };

private:
    friend struct NextAwaiter;

    // Under the lock: an element, the end, or the error is available now (false), or the
    // waiter is registered (true).
    bool takeOrWait(Waiter& waiter, std::optional<std::optional<T>>& immediate,
                    std::exception_ptr& error) {
        std::lock_guard lock(mutex_);
        if (waiter_ != nullptr) {
            throw std::logic_error("AsyncStream has one consumer: next() awaited twice at once");
        }
        if (!buffer_.empty()) {
            immediate.emplace(std::move(buffer_.front()));
            buffer_.pop_front();
            return false;
        }
        if (terminated_) {
            error = std::exchange(error_, nullptr); // reported once, then the end
            immediate.emplace(std::nullopt);
            return false;
        }
        waiter_ = &waiter;
        return true;
    }

    void withdraw(Waiter& waiter) {
        std::lock_guard lock(mutex_);
        if (waiter_ == &waiter) {
            waiter_ = nullptr;
        }
    }

    YieldResult buffer(T&& value) {
        switch (policy_.kind) {
        case BufferingPolicy::Kind::unbounded:
            break;
        case BufferingPolicy::Kind::bufferingOldest:
            if (buffer_.size() >= policy_.limit) {
                return YieldResult::dropped;
            }
            break;
        case BufferingPolicy::Kind::bufferingNewest:
            if (policy_.limit == 0) {
                return YieldResult::dropped;
            }
            if (buffer_.size() >= policy_.limit) {
                buffer_.pop_front();
                buffer_.push_back(std::move(value));
                return YieldResult::dropped;
            }
            break;
        }
        buffer_.push_back(std::move(value));
        return YieldResult::enqueued;
    }

    void terminate(StreamTermination reason, std::exception_ptr error) {
        std::function<void(StreamTermination)> callback;
        Waiter* waiter = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (terminated_) {
                return;
            }
            terminated_ = true;
            reason_ = reason;
            if (reason == StreamTermination::cancelled) {
                buffer_.clear();
            } else {
                error_ = error;
            }
            callback = std::move(onTermination_);
            if (waiter_ && waiter_->wait.tryClaim()) {
                waiter = std::exchange(waiter_, nullptr);
                waiter->error = std::exchange(error_, nullptr);
            }
        }
        if (waiter) {
            waiter->wait.deliver(waiter->handle, waiter->executor);
        }
        if (callback) {
            callback(reason);
        }
    }

    BufferingPolicy policy_;
    std::mutex mutex_;
    std::deque<T> buffer_;
    Waiter* waiter_ = nullptr;
    bool terminated_ = false;
    StreamTermination reason_ = StreamTermination::finished;
    std::exception_ptr error_;
    std::function<void(StreamTermination)> onTermination_;
};

} // namespace detail

// A sequence of elements produced by a Continuation (any thread) and read by one consumer task
// with `co_await stream.next()`. Destroying the stream ends it as cancelled.
template <class T> class AsyncStream {
public:
    // The producer side. Copies feed the same stream; every member may be called from any
    // thread. Outliving the stream is fine: yields then report `terminated`.
    class Continuation {
    public:
        YieldResult yield(T value) const { return state_->yield(std::move(value)); }
        // Ends the stream; the consumer still reads what was buffered, then the end.
        void finish() const { state_->finish(nullptr); }
        // Ends the stream with an error; the consumer reads what was buffered, then next()
        // throws `error` once, then gives the end.
        void finish(std::exception_ptr error) const { state_->finish(std::move(error)); }
        // Runs `callback` once when the stream ends, on the thread that ends it (at once if it
        // already has).
        void onTermination(std::function<void(StreamTermination)> callback) const {
            state_->onTermination(std::move(callback));
        }

    private:
        friend class AsyncStream;
        explicit Continuation(std::shared_ptr<detail::StreamState<T>> state)
            : state_(std::move(state)) {}
        std::shared_ptr<detail::StreamState<T>> state_;
    };

    static std::pair<AsyncStream, Continuation>
    make(BufferingPolicy policy = BufferingPolicy::unbounded()) {
        auto state = std::make_shared<detail::StreamState<T>>(policy);
        return {AsyncStream(state), Continuation(state)};
    }

    AsyncStream(AsyncStream&&) noexcept = default;
    AsyncStream& operator=(AsyncStream&& other) noexcept {
        if (this != &other) {
            end();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~AsyncStream() { end(); }

    // The consumer task: the next element, or empty once the stream has ended. Rethrows the
    // error it was finished with (once). A cancelled consumer ends the stream (cancelled) and
    // gets empty.
    Task<std::optional<T>> next() {
        auto state = state_;
        if (isCancelled()) {
            state->cancel();
            co_return std::nullopt;
        }
        typename detail::StreamState<T>::NextAwaiter awaiter{
            *state, currentCancellationToken(), {}, {}, {}, {}};
        co_return co_await awaiter;
    }

private:
    explicit AsyncStream(std::shared_ptr<detail::StreamState<T>> state)
        : state_(std::move(state)) {}
    void end() {
        if (state_) {
            state_->cancel();
        }
    }

    std::shared_ptr<detail::StreamState<T>> state_;
};

} // namespace vell
