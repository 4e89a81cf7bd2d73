#pragma once

// Tiny forced aligners for tests: the tiny audio tower (output width 64), the tiny text decoder
// (hidden width 64, full vocabulary, one layer) and a classification head of 64 time classes,
// written as an aligner model folder the real loader reads.

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellQwenRuntime/ForcedAligner/QwenForcedAligner.hpp"

#include <memory>

namespace vell::testing {

inline constexpr std::int64_t tinyAlignerClasses = 64;

QwenForcedAligner::Configuration tinyAlignerConfiguration();

// An aligner folder: the tower behind "thinker.audio_tower." with convolutions in the
// [out, in, h, w] layout aligner checkpoints use, the decoder behind "thinker.model.", `head`
// as "thinker.lm_head.weight", and a vocabulary in which the letters a–z are single tokens
// (ids 1000…), "he" merges and the apostrophe is known. With `quietLayers` the decoder's layers
// add nothing (zero output projections), so each hidden state depends only on its own token.
struct TinyAlignerFolder {
    explicit TinyAlignerFolder(const tensor::array& head, bool quietLayers = false);

    // Loads it through the real loader with the tiny configuration (its diagnostics swallowed).
    std::unique_ptr<QwenForcedAligner> load() const;

    TemporaryFolder folder;
};

} // namespace vell::testing
