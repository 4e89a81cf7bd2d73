#pragma once

#include "VellTensor/Core/Array.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace vell {

// The attention steps the model's attention layers share: split projected queries, keys and
// values into heads, attend with the runtime's fused kernel, merge the heads back into one
// feature axis. Stateless; callable from any thread.
//
// Merged layout: [batch, length, heads · headDim] (a projection's output).
// Split layout: [batch, heads, length, headDim] (what the fused kernel takes).
// Masks are additive (0 where attention is allowed, a large negative value where it is not)
// and broadcast to [batch, heads, query length, key length]; no mask means full attention.
struct SDPA {
    SDPA() = delete;

    struct NoMask {};
    // Query i sees key j only when j <= i + (key length − query length).
    struct CausalMask {};
    // The masks together: additive ones are summed, keep-masks (bool) must all keep.
    using MaskMode = std::variant<NoMask, CausalMask, tensor::array, std::vector<tensor::array>>;

    // Equal head counts for queries, keys and values.
    static tensor::array multiHead(const tensor::array& q, const tensor::array& k,
                                   const tensor::array& v, std::int64_t numHeads,
                                   std::int64_t headDim, float scale,
                                   const std::optional<tensor::array>& mask = std::nullopt);
    // Grouped-query attention: each key/value head serves numQueryHeads / numKVHeads consecutive
    // query heads; keys and values are never copied per query head.
    static tensor::array multiHead(const tensor::array& q, const tensor::array& k,
                                   const tensor::array& v, std::int64_t numQueryHeads,
                                   std::int64_t numKVHeads, std::int64_t headDim, float scale,
                                   const std::optional<tensor::array>& mask = std::nullopt);

    // Split layout in ([B, H, Lq, D], [B, Hkv, Lk, D], [B, Hkv, Lk, D]), merged layout out.
    static tensor::array attendAndMerge(const tensor::array& qHeads, const tensor::array& kHeads,
                                        const tensor::array& vHeads, float scale,
                                        const std::optional<tensor::array>& mask);
    static tensor::array attendAndMerge(const tensor::array& qHeads, const tensor::array& kHeads,
                                        const tensor::array& vHeads, float scale,
                                        const MaskMode& mask);

    // [B, H, L, D] -> [B, L, H · D].
    static tensor::array mergeHeads(const tensor::array& heads);
};

} // namespace vell
