#include "VellQwenRuntime/Attention/SDPA.hpp"

#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <limits>

namespace vell {

using tensor::array;

namespace {

// [B, L, heads · headDim] -> [B, heads, L, headDim]; L is the tensor's own axis 1, so queries
// and keys may differ in length.
array splitHeads(const array& x, std::int64_t heads, std::int64_t headDim) {
    return tensor::transpose(tensor::reshape(x, {-1, x.shape(1), heads, headDim}), {0, 2, 1, 3});
}

array additive(const array& mask) {
    if (mask.dtype() != tensor::bool_)
        return mask;
    return tensor::where(mask, array(0.0f), array(-std::numeric_limits<float>::infinity()));
}

// Several masks act as one: keep-masks combine by "and", additive masks by their sum.
array combine(const std::vector<array>& masks) {
    bool allKeep = true;
    for (const array& m : masks)
        allKeep = allKeep && m.dtype() == tensor::bool_;
    array combined = allKeep ? masks.front() : additive(masks.front());
    for (std::size_t i = 1; i < masks.size(); ++i) {
        combined = allKeep ? tensor::logical_and(combined, masks[i])
                           : tensor::add(combined, additive(masks[i]));
    }
    return combined;
}

} // namespace

array SDPA::multiHead(const array& q, const array& k, const array& v, std::int64_t numHeads,
                      std::int64_t headDim, float scale, const std::optional<array>& mask) {
    return multiHead(q, k, v, numHeads, numHeads, headDim, scale, mask);
}

array SDPA::multiHead(const array& q, const array& k, const array& v, std::int64_t numQueryHeads,
                      std::int64_t numKVHeads, std::int64_t headDim, float scale,
                      const std::optional<array>& mask) {
    return attendAndMerge(splitHeads(q, numQueryHeads, headDim), splitHeads(k, numKVHeads, headDim),
                          splitHeads(v, numKVHeads, headDim), scale, mask);
}

array SDPA::attendAndMerge(const array& qHeads, const array& kHeads, const array& vHeads,
                           float scale, const std::optional<array>& mask) {
    return mergeHeads(
        tensor::fast::scaled_dot_product_attention(qHeads, kHeads, vHeads, scale, "", mask));
}

array SDPA::attendAndMerge(const array& qHeads, const array& kHeads, const array& vHeads,
                           float scale, const MaskMode& mask) {
    if (std::holds_alternative<CausalMask>(mask)) {
        return mergeHeads(
            tensor::fast::scaled_dot_product_attention(qHeads, kHeads, vHeads, scale, "causal"));
    }
    std::optional<array> single;
    if (const auto* one = std::get_if<array>(&mask))
        single = *one;
    if (const auto* many = std::get_if<std::vector<array>>(&mask); many && !many->empty())
        single = combine(*many);
    return attendAndMerge(qHeads, kHeads, vHeads, scale, single);
}

array SDPA::mergeHeads(const array& heads) {
    const std::int64_t h = heads.shape(1);
    const std::int64_t l = heads.shape(2);
    const std::int64_t d = heads.shape(3);
    return tensor::reshape(tensor::transpose(heads, {0, 2, 1, 3}), {-1, l, h * d});
}

} // namespace vell
