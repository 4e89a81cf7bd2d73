#pragma once

// The seam between the installer and the network: one GET of a URL from a byte offset, handing
// back the answer's status, two header-derived values and the body as a stream of chunks. The
// streamer judges nothing: every status, 4xx and 5xx included, comes back as a response with
// its body; retries and files are the caller's business.

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/Foundation/URL.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vell {

// The body of one answer, read by one consumer task. Between the producer and the consumer at
// most `limitBytes` (plus one chunk) are held: a producer over the limit is told to pause and is
// resumed once the consumer has read. Dropping the stream, or cancelling the reading task, ends
// the transfer behind it.
class ByteChunkStream {
public:
    // The producer side, used by one producer thread (a transfer or a test).
    class Producer {
    public:
        // Hands over `chunk` unless the reader is `limitBytes` or more behind; false means
        // "paused": keep the chunk and offer it again after `onResume` ran.
        bool offer(Bytes&& chunk) const;
        void finish() const { continuation_.finish(); }
        void finish(std::exception_ptr error) const { continuation_.finish(std::move(error)); }

    private:
        friend class ByteChunkStream;
        struct Shared;
        Producer(AsyncStream<Bytes>::Continuation continuation, std::shared_ptr<Shared> shared)
            : continuation_(std::move(continuation)), shared_(std::move(shared)) {}
        AsyncStream<Bytes>::Continuation continuation_;
        std::shared_ptr<Shared> shared_;
    };

    // `onResume` runs on the reading thread after a paused producer may offer again;
    // `onAbandon` runs once when the reader drops the stream or is cancelled before the end.
    static std::pair<ByteChunkStream, Producer> make(std::int64_t limitBytes,
                                                     std::function<void()> onResume = {},
                                                     std::function<void()> onAbandon = {});

    // The next chunk in arrival order, or none at the end. Throws the transfer's error once it
    // is reached, and CancellationError when the reading task is cancelled.
    Task<std::optional<Bytes>> next();

    ByteChunkStream(ByteChunkStream&&) noexcept = default;
    ByteChunkStream& operator=(ByteChunkStream&&) noexcept = default;

private:
    ByteChunkStream(AsyncStream<Bytes> stream, std::shared_ptr<Producer::Shared> shared)
        : stream_(std::move(stream)), shared_(std::move(shared)) {}
    AsyncStream<Bytes> stream_;
    std::shared_ptr<Producer::Shared> shared_;
};

struct ByteStreamResponse {
    int statusCode = 0;
    // The announced body length of this answer; -1 when the server announced none.
    std::int64_t expectedContentLength = -1;
    // Exactly when the status is 206.
    bool servedRange = false;
    // "Retry-After" read as a decimal number of seconds; none when missing or not a number.
    std::optional<double> retryAfter;
    ByteChunkStream bytes;
};

class ModelByteStreaming {
public:
    virtual ~ModelByteStreaming() = default;
    // GET `url`, with "Range: bytes=<offset>-" when `offset` is at least 1. Returns once the
    // answer's head has arrived. Throws CancellationError when the calling task is (or gets)
    // cancelled, and the transfer's error when it fails before the head. Any thread; several
    // calls may run at once.
    virtual Task<ByteStreamResponse> stream(URL url, std::int64_t offset) = 0;
};

} // namespace vell
