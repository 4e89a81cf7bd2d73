#pragma once

// Steps shared by the recogniser's single and batched decode loops.

#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"
#include "VellTensor/Ops/Ops.hpp"

namespace vell::DecodingSteps {

// The output head (the token table as a linear map) over the last position of hidden states
// [B, L, D]: logits [B, 1, V].
inline tensor::array lastPositionLogits(const QuantizedTextModel& decoder,
                                        const tensor::array& hidden) {
    const std::int64_t length = hidden.shape(1);
    return decoder.embedTokens->asLinear(tensor::slice(hidden, 1, length - 1, length));
}

// The greedy choice of every row of logits [B, 1, V]: int32 ids [B].
inline tensor::array greedyTokens(const tensor::array& logits) {
    return tensor::astype(tensor::reshape(tensor::argmax(logits, -1), {logits.shape(0)}),
                          tensor::int32);
}

} // namespace vell::DecodingSteps
