#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>

namespace vell {

// A fixed-size queue between exactly one producer thread and one consumer thread that never
// locks, waits or allocates after construction: the hand-over out of real-time audio callbacks.
// `write`/`push`/`writable` on the producer thread only; `read`/`pop`/`readable` on the consumer
// thread only. When full, a write stores what fits and reports how much that was.
template <class T>
requires std::is_trivially_copyable_v<T>
class SingleProducerRing {
public:
    // Holds at least `capacity` elements (rounded up to a power of two).
    explicit SingleProducerRing(std::size_t capacity)
        : capacity_(std::bit_ceil(std::max<std::size_t>(capacity, 1))),
          buffer_(std::make_unique_for_overwrite<T[]>(capacity_)) {}

    std::size_t capacity() const noexcept { return capacity_; }

    // Producer. Appends up to `count` elements; returns how many fitted.
    std::size_t write(const T* data, std::size_t count) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t n = std::min(count, capacity_ - (head - tail));
        copyIn(head, data, n);
        head_.store(head + n, std::memory_order_release);
        return n;
    }
    bool push(const T& value) noexcept { return write(&value, 1) == 1; }
    std::size_t writable() const noexcept {
        return capacity_ -
               (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
    }

    // Consumer. Takes up to `count` elements, oldest first; returns how many it took.
    std::size_t read(T* out, std::size_t count) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        const std::size_t n = std::min(count, head - tail);
        copyOut(tail, out, n);
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }
    std::optional<T> pop() noexcept {
        T value;
        if (read(&value, 1) == 0) {
            return std::nullopt;
        }
        return value;
    }
    std::size_t readable() const noexcept {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed);
    }

private:
    // Positions count up for ever; the buffer index is the position modulo the capacity.
    void copyIn(std::size_t position, const T* data, std::size_t n) noexcept {
        if (n == 0) {
            return; // `data` may be null then, which memcpy does not allow
        }
        const std::size_t start = position & (capacity_ - 1);
        const std::size_t first = std::min(n, capacity_ - start);
        std::memcpy(buffer_.get() + start, data, first * sizeof(T));
        std::memcpy(buffer_.get(), data + first, (n - first) * sizeof(T));
    }
    void copyOut(std::size_t position, T* out, std::size_t n) const noexcept {
        if (n == 0) {
            return;
        }
        const std::size_t start = position & (capacity_ - 1);
        const std::size_t first = std::min(n, capacity_ - start);
        std::memcpy(out, buffer_.get() + start, first * sizeof(T));
        std::memcpy(out + first, buffer_.get(), (n - first) * sizeof(T));
    }

    static constexpr std::size_t cacheLine = 64;

    const std::size_t capacity_;
    const std::unique_ptr<T[]> buffer_;
    alignas(cacheLine) std::atomic<std::size_t> head_{0}; // next position the producer writes
    alignas(cacheLine) std::atomic<std::size_t> tail_{0}; // next position the consumer reads
};

} // namespace vell
