#pragma once

// One sequence decoded greedily, a token at a time, after its prompt pass. Everything a step
// needs is set aside when the session starts: the key/value cache with room for the positions to
// come, every intermediate vector, the logits. A step then runs the whole decoder and the output
// head as one team of the tensor pool's threads, meeting at a barrier between products, and
// allocates nothing. Its results are the decoder's own: the same hidden states, logits and
// greedy token as the decoder's single-position call followed by the head and argmax.
//
// Threading: one caller at a time; the decoder must outlive the session and keep its weights.

#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"

#include <cstdint>
#include <memory>
#include <span>

namespace vell {

class GreedyDecodeSession {
public:
    // A session continuing `promptCache` (the decoder's cache after the prompt pass, batch 1),
    // with room for `room` more positions before a step has to find more memory. Null when the
    // decoder's step cannot run this way (projections not joined, a bias, an unusual layout):
    // the caller then steps through the decoder's call.
    static std::unique_ptr<GreedyDecodeSession>
    start(const QuantizedTextModel& decoder, const KVCache& promptCache, std::int64_t room);

    ~GreedyDecodeSession();
    GreedyDecodeSession(const GreedyDecodeSession&) = delete;
    GreedyDecodeSession& operator=(const GreedyDecodeSession&) = delete;

    // Runs `token` at the next position and returns the greedy choice after it (the first of
    // equal best logits). Throws std::out_of_range for an id outside the token table.
    std::int32_t step(std::int32_t token);

    // Positions held (the prompt's and one per step).
    std::int64_t positions() const noexcept;
    // The last step's logits over the token table, in the values of the head's output type.
    std::span<const float> logits() const noexcept;
    // The last step's final-normalised hidden state, in the values of the decoder's type.
    std::span<const float> hidden() const noexcept;
    // The cache as the decoder's calls take it: views of the session's memory, which later steps
    // never change.
    KVCache cache() const;

    struct State;

private:
    explicit GreedyDecodeSession(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace vell
