#include "VellModelStore/Network/ModelByteStreaming.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"

namespace vell {

// What the two ends share. The atomics carry the hand-shake that keeps a paused producer from
// being forgotten: the producer marks itself paused before it looks at the buffered count, the
// reader lowers the count before it looks at the mark, so one of them always sees the other.
struct ByteChunkStream::Producer::Shared {
    std::int64_t limitBytes = 0;
    std::atomic<std::int64_t> bufferedBytes{0};
    std::atomic<bool> paused{false};
    std::function<void()> onResume;
};

bool ByteChunkStream::Producer::offer(Bytes&& chunk) const {
    Shared& shared = *shared_;
    if (shared.bufferedBytes.load() >= shared.limitBytes) {
        shared.paused.store(true);
        if (shared.bufferedBytes.load() >= shared.limitBytes) {
            return false;
        }
        shared.paused.store(false);
    }
    const auto size = static_cast<std::int64_t>(chunk.size());
    shared.bufferedBytes.fetch_add(size);
    if (continuation_.yield(std::move(chunk)) != YieldResult::enqueued) {
        shared.bufferedBytes.fetch_sub(size);
    }
    return true;
}

std::pair<ByteChunkStream, ByteChunkStream::Producer>
ByteChunkStream::make(std::int64_t limitBytes, std::function<void()> onResume,
                      std::function<void()> onAbandon) {
    auto shared = std::make_shared<Producer::Shared>();
    shared->limitBytes = limitBytes > 0 ? limitBytes : 1;
    shared->onResume = std::move(onResume);
    auto [stream, continuation] = AsyncStream<Bytes>::make();
    if (onAbandon) {
        continuation.onTermination([onAbandon = std::move(onAbandon)](StreamTermination reason) {
            if (reason == StreamTermination::cancelled) {
                onAbandon();
            }
        });
    }
    return {ByteChunkStream(std::move(stream), shared), Producer(continuation, shared)};
}

Task<std::optional<Bytes>> ByteChunkStream::next() {
    std::optional<Bytes> chunk = co_await stream_.next();
    if (!chunk) {
        // A cancelled reader gets an empty element from the stream; it must not pass for the
        // end of the body.
        checkCancellation();
        co_return chunk;
    }
    shared_->bufferedBytes.fetch_sub(static_cast<std::int64_t>(chunk->size()));
    if (shared_->paused.exchange(false) && shared_->onResume) {
        shared_->onResume();
    }
    co_return chunk;
}

} // namespace vell
