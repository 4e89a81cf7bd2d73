#include "VellQwenRuntime/QuantizedTextDecoder/GreedyDecodeSession.hpp"

#include "VellQwenRuntime/QuantizedTextDecoder/JoinedProjection.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/RotaryAngles.hpp"
#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Core/ThreadPool.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Quant/QuantizedGemv.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

namespace vell {

using tensor::array;
using tensor::Dtype;
using tensor::PackedMatrix;

namespace {

// Output rows a team member takes at a time from a product of `rows` rows: two pieces per
// member, in whole multiples of `multiple` rows. Long contiguous pieces stream from memory
// faster than many short ones (each piece starts its rows' streams cold), and a second piece
// each still lets the others take over from a member another program holds up.
std::int64_t pieceRows(std::int64_t rows, int members, std::int64_t multiple = 8) {
    const std::int64_t wanted = (rows + 2 * members - 1) / (2 * members);
    return std::max<std::int64_t>(multiple, (wanted + multiple - 1) / multiple * multiple);
}
// The output head's pieces start at multiples of this many rows: each piece's best logit is
// found as it is computed, in a winner kept by where its piece starts.
constexpr std::int64_t kHeadMultiple = 256;

struct Winner {
    float value = NAN;
    std::int64_t index = -1;
};

// The argmax rule: the first index wins on ties; NaN never wins.
Winner better(Winner best, float value, std::int64_t index) {
    if (best.index < 0 || value > best.value || (std::isnan(best.value) && !std::isnan(value)))
        return {value, index};
    return best;
}

// The values a float32 vector keeps when stored as `type` and read back.
void roundThrough(Dtype type, float* values, std::int64_t n, std::byte* scratch) {
    if (type == tensor::float32)
        return;
    tensor::convert(values, tensor::float32, scratch, type, static_cast<std::size_t>(n));
    tensor::convert(scratch, type, values, tensor::float32, static_cast<std::size_t>(n));
}

void addInto(float* target, const float* values, std::int64_t n) {
    for (std::int64_t j = 0; j < n; ++j)
        target[j] += values[j];
}

std::vector<float> floatVector(const array& a) {
    return tensor::astype(a, tensor::float32).to_vector<float>();
}

struct Norm {
    std::vector<float> weight;
    float eps = 0;

    static Norm of(const tensor::nn::RMSNorm& norm, std::int64_t size) {
        Norm n{floatVector(*norm.parameter("weight")), norm.eps()};
        if (static_cast<std::int64_t>(n.weight.size()) != size)
            throw tensor::TensorError("norm size");
        return n;
    }
    void apply(const float* in, float* out, std::int64_t size) const {
        tensor::fast::rms_norm_row(in, out, size, weight.data(), eps);
    }
};

PackedMatrix packedLinear(const tensor::nn::QuantizedLinear& layer) {
    if (layer.parameter("bias") != nullptr)
        throw tensor::TensorError("bias");
    return tensor::packed_matrix(*layer.parameter("weight"), *layer.parameter("scales"),
                                 *layer.parameter("biases"), layer.group_size(), layer.bits());
}

PackedMatrix packedJoined(const std::shared_ptr<const JoinedProjection>& joined,
                          const std::vector<tensor::nn::QuantizedLinear*>& layers,
                          const std::vector<std::int64_t>& firstRows) {
    if (!joined || !joined->current(layers) || joined->firstRows != firstRows)
        throw tensor::TensorError("not joined");
    return tensor::packed_matrix(joined->matrix.w, joined->matrix.scales, joined->matrix.biases,
                                 joined->groupSize, joined->bits);
}

} // namespace

struct GreedyDecodeSession::State {
    struct Layer {
        PackedMatrix qkv, o, gateUp, down;
        Norm input, post, query, key;
        std::shared_ptr<tensor::Buffer> keys, values; // [kvHeads, capacity, headDim]
    };

    std::vector<Layer> layers;
    PackedMatrix embed;
    Norm final;
    Dtype hiddenType = tensor::float32, logitsType = tensor::float32, cacheType = tensor::float32;
    std::int64_t hidden = 0, heads = 0, kvHeads = 0, headDim = 0, intermediate = 0, vocab = 0;
    float scale = 1, ropeBase = 0;
    std::int64_t length = 0, capacity = 0;

    // Set aside once (or when the cache grows).
    std::vector<float> residual, normed, qkv, attended, projected, gateUp, logits, finalHidden;
    std::vector<float> scores, widened; // per query head: capacity, capacity · headDim
    std::vector<std::byte> narrow;      // for rounding through a narrower type
    std::vector<Winner> winners;
    // The input of the projections that follow a norm, and those of the output and down
    // projections: their rows are written in pieces (per key/value head, per block of
    // intermediate rows), and each piece prepares its own groups where it was computed.
    tensor::GemvInput input, attendedInput, gatedInput;
    detail::RotaryAngles rotation;
    std::int32_t best = 0;

    std::size_t cacheItem() const { return tensor::size_of(cacheType); }
    std::byte* keysOf(const Layer& layer, std::int64_t head) const {
        return static_cast<std::byte*>(layer.keys->data()) +
               head * capacity * headDim * static_cast<std::int64_t>(cacheItem());
    }
    std::byte* valuesOf(const Layer& layer, std::int64_t head) const {
        return static_cast<std::byte*>(layer.values->data()) +
               head * capacity * headDim * static_cast<std::int64_t>(cacheItem());
    }

    // Room for `positions` positions; the positions held are kept.
    void reserve(std::int64_t positions) {
        const std::size_t item = cacheItem();
        const auto headBytes = [&](std::int64_t room) {
            return static_cast<std::size_t>(room * headDim) * item;
        };
        for (Layer& layer : layers) {
            for (std::shared_ptr<tensor::Buffer>* storage : {&layer.keys, &layer.values}) {
                auto grown = tensor::Buffer::allocate(headBytes(positions) *
                                                      static_cast<std::size_t>(kvHeads));
                if (*storage) {
                    for (std::int64_t h = 0; h < kvHeads; ++h) {
                        std::memcpy(static_cast<std::byte*>(grown->data()) +
                                        static_cast<std::size_t>(h) * headBytes(positions),
                                    static_cast<const std::byte*>((*storage)->data()) +
                                        static_cast<std::size_t>(h) * headBytes(capacity),
                                    headBytes(length));
                    }
                }
                *storage = std::move(grown);
            }
        }
        capacity = positions;
        scores.resize(static_cast<std::size_t>(heads * capacity));
        if (cacheType != tensor::float32)
            widened.resize(static_cast<std::size_t>(heads * capacity * headDim));
    }

    void prepare(const float* x, std::int64_t n, const PackedMatrix& m) {
        input.prepare(x, n, m.groupSize, m.bits);
    }

    // Sets the two inputs written in pieces up for this layer's matrices.
    void reservePieces(const Layer& layer) {
        attendedInput.reserve(heads * headDim, layer.o.groupSize, layer.o.bits);
        gatedInput.reserve(intermediate, layer.down.groupSize, layer.down.bits);
    }

    // The layer's attention for key/value head g and the query heads that read it, at
    // `position`: normalise and rotate the new key and queries, store the key and value.
    void attend(const Layer& layer, std::int64_t g, std::int64_t position) {
        const std::int64_t d = headDim, group = heads / kvHeads;
        const auto item = static_cast<std::int64_t>(cacheItem());
        float* key = qkv.data() + heads * d + g * d;
        const float* value = qkv.data() + heads * d + kvHeads * d + g * d;
        layer.key.apply(key, key, d);
        rotation.apply(key, d);
        tensor::convert(key, tensor::float32, keysOf(layer, g) + position * d * item, cacheType,
                        static_cast<std::size_t>(d));
        tensor::convert(value, tensor::float32, valuesOf(layer, g) + position * d * item, cacheType,
                        static_cast<std::size_t>(d));
        for (std::int64_t h = g * group; h < (g + 1) * group; ++h) {
            float* query = qkv.data() + h * d;
            layer.query.apply(query, query, d);
            rotation.apply(query, d);
            tensor::fast::attend_one_query(query, keysOf(layer, g), valuesOf(layer, g), cacheType,
                                           position + 1, d, d, scale, scores.data() + h * capacity,
                                           widened.empty() ? nullptr
                                                           : widened.data() + h * capacity * d,
                                           attended.data() + h * d);
        }
    }

    void run(tensor::Team& team, std::int32_t token, std::int64_t position) {
        const auto gemv = [&](const PackedMatrix& m, const tensor::GemvInput& x, float* out) {
            return [&m, &x, out](std::int64_t begin, std::int64_t end) {
                tensor::gemv_rows(m, x, out, begin, end);
            };
        };
        team.single([&] {
            tensor::dequantize_row(embed, token, residual.data());
            roundThrough(hiddenType, residual.data(), hidden, narrow.data());
            layers.front().input.apply(residual.data(), normed.data(), hidden);
            prepare(normed.data(), hidden, layers.front().qkv);
            reservePieces(layers.front());
        });
        const std::int64_t perKeyHead = heads / kvHeads * headDim;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const Layer& layer = layers[i];
            // Where a key/value head's query heads fill whole groups of the output
            // projection's input (the released recognisers' do), each piece prepares its groups.
            const std::int64_t oGroup = layer.o.groupSize;
            const bool perHead = perKeyHead % oGroup == 0;
            const auto attendHeads = [&](std::int64_t begin, std::int64_t end) {
                for (std::int64_t g = begin; g < end; ++g)
                    attend(layer, g, position);
                if (perHead) {
                    attendedInput.prepare_groups(attended.data(), begin * perKeyHead / oGroup,
                                                 end * perKeyHead / oGroup);
                }
            };
            if (kvHeads >= team.size()) {
                // A key/value head's own rows of the projection (its query heads', its key's and
                // its value's), then its attention, in one piece: the attention of the heads
                // done first runs while the other members still stream their rows, with no
                // stage between the two.
                team.share(kvHeads, 1, [&](std::int64_t begin, std::int64_t end) {
                    const std::int64_t d = headDim, keys = heads * d, values = keys + kvHeads * d;
                    tensor::gemv_rows(layer.qkv, input, qkv.data(), begin * perKeyHead,
                                      end * perKeyHead);
                    tensor::gemv_rows(layer.qkv, input, qkv.data(), keys + begin * d,
                                      keys + end * d);
                    tensor::gemv_rows(layer.qkv, input, qkv.data(), values + begin * d,
                                      values + end * d);
                    attendHeads(begin, end);
                });
            } else {
                team.share(layer.qkv.rows, pieceRows(layer.qkv.rows, team.size()),
                           gemv(layer.qkv, input, qkv.data()));
                team.share(kvHeads, 1, attendHeads);
            }
            if (!perHead) {
                team.single([&] {
                    attendedInput.prepare_groups(attended.data(), 0, heads * headDim / oGroup);
                });
            }
            team.share(hidden, pieceRows(hidden, team.size()),
                       gemv(layer.o, attendedInput, projected.data()));
            team.single([&] {
                addInto(residual.data(), projected.data(), hidden);
                layer.post.apply(residual.data(), normed.data(), hidden);
                prepare(normed.data(), hidden, layer.gateUp);
            });
            // Gate rows with their up rows, so that each piece is gated where it is computed,
            // and prepared there for the down projection: pieces of whole groups of its input.
            const std::int64_t downGroup = layer.down.groupSize;
            team.share(
                intermediate,
                pieceRows(intermediate, team.size(), std::lcm<std::int64_t>(8, downGroup)),
                [&](std::int64_t begin, std::int64_t end) {
                    tensor::gemv_rows(layer.gateUp, input, gateUp.data(), begin, end);
                    tensor::gemv_rows(layer.gateUp, input, gateUp.data(), intermediate + begin,
                                      intermediate + end);
                    tensor::fast::silu_gate(gateUp.data() + begin,
                                            gateUp.data() + intermediate + begin, end - begin);
                    gatedInput.prepare_groups(gateUp.data(), begin / downGroup, end / downGroup);
                });
            team.share(hidden, pieceRows(hidden, team.size()),
                       gemv(layer.down, gatedInput, projected.data()));
            team.single([&] {
                addInto(residual.data(), projected.data(), hidden);
                if (i + 1 < layers.size()) {
                    layers[i + 1].input.apply(residual.data(), normed.data(), hidden);
                    prepare(normed.data(), hidden, layers[i + 1].qkv);
                    reservePieces(layers[i + 1]);
                    return;
                }
                final.apply(residual.data(), finalHidden.data(), hidden);
                roundThrough(hiddenType, finalHidden.data(), hidden, narrow.data());
                prepare(finalHidden.data(), hidden, embed);
            });
        }
        team.stream(vocab, kHeadMultiple, [&](std::int64_t from, std::int64_t to) {
            tensor::gemv_rows(embed, input, logits.data(), from, to);
            roundThrough(logitsType, logits.data() + from, to - from, narrow.data() + from * 4);
            Winner winner;
            for (std::int64_t n = from; n < to; ++n)
                winner = better(winner, logits[static_cast<std::size_t>(n)], n);
            winners[static_cast<std::size_t>(from / kHeadMultiple)] = winner;
        });
        team.single([&] {
            Winner winner;
            for (Winner& w : winners) {
                if (w.index >= 0)
                    winner = better(winner, w.value, w.index);
                w = Winner{};
            }
            best = static_cast<std::int32_t>(winner.index);
        });
    }
};

std::unique_ptr<GreedyDecodeSession> GreedyDecodeSession::start(const QuantizedTextModel& decoder,
                                                                const KVCache& promptCache,
                                                                std::int64_t room) {
    if (decoder.layers.empty() || promptCache.size() != decoder.layers.size())
        return nullptr;
    auto s = std::make_unique<State>();
    try {
        const QuantizedTextAttention& first = *decoder.layers.front()->selfAttn;
        s->heads = first.numHeads;
        s->kvHeads = first.numKVHeads;
        s->headDim = first.headDim;
        s->scale = first.scale;
        s->ropeBase = first.ropeBase;
        const std::int64_t d = s->headDim;
        if (s->kvHeads <= 0 || s->heads % s->kvHeads != 0 || d % 2 != 0)
            return nullptr;
        const PreQuantizedEmbedding& table = *decoder.embedTokens;
        s->embed = tensor::packed_matrix(
            *table.parameter("weight"), *table.parameter("scales"), *table.parameter("biases"),
            static_cast<int>(table.groupSize), static_cast<int>(table.bits));
        s->hidden = s->embed.in;
        s->vocab = s->embed.rows;
        s->hiddenType = table.parameter("scales")->dtype();
        s->logitsType = tensor::promote_types(s->hiddenType, s->hiddenType);
        if (!tensor::is_floating_point(s->logitsType))
            return nullptr;
        s->final = Norm::of(*decoder.norm, s->hidden);
        const array& keys0 = promptCache.front().first;
        s->cacheType = keys0.dtype();
        if (s->cacheType != tensor::float32 && s->cacheType != tensor::bfloat16 &&
            s->cacheType != tensor::float16)
            return nullptr;
        s->length = keys0.ndim() == 4 ? keys0.shape(2) : -1;
        for (std::size_t i = 0; i < decoder.layers.size(); ++i) {
            const QuantizedTextDecoderLayer& layer = *decoder.layers[i];
            const QuantizedTextAttention& attention = *layer.selfAttn;
            const QuantizedTextMLP& mlp = *layer.mlp;
            if (attention.numHeads != s->heads || attention.numKVHeads != s->kvHeads ||
                attention.headDim != d || attention.scale != s->scale ||
                attention.ropeBase != s->ropeBase)
                return nullptr;
            const std::int64_t q = s->heads * d, kv = s->kvHeads * d;
            State::Layer plan;
            plan.qkv =
                packedJoined(attention.joinedQKV,
                             {attention.qProj.get(), attention.kProj.get(), attention.vProj.get()},
                             {0, q, q + kv, q + 2 * kv});
            plan.o = packedLinear(*attention.oProj);
            const std::int64_t inter = mlp.gateProj->parameter("weight")->shape(0);
            plan.gateUp = packedJoined(mlp.joinedGateUp, {mlp.gateProj.get(), mlp.upProj.get()},
                                       {0, inter, 2 * inter});
            plan.down = packedLinear(*mlp.downProj);
            if (i == 0)
                s->intermediate = inter;
            if (inter != s->intermediate || plan.qkv.in != s->hidden || plan.o.in != q ||
                plan.o.rows != s->hidden || plan.gateUp.in != s->hidden || plan.down.in != inter ||
                plan.down.rows != s->hidden)
                return nullptr;
            plan.input = Norm::of(*layer.inputLayerNorm, s->hidden);
            plan.post = Norm::of(*layer.postAttentionLayerNorm, s->hidden);
            plan.query = Norm::of(*attention.qNorm, d);
            plan.key = Norm::of(*attention.kNorm, d);
            const auto& [keys, values] = promptCache[i];
            for (const array* part : {&keys, &values}) {
                if (part->ndim() != 4 || part->shape(0) != 1 || part->shape(1) != s->kvHeads ||
                    part->shape(2) != s->length || part->shape(3) != d ||
                    part->dtype() != s->cacheType)
                    return nullptr;
            }
            s->layers.push_back(std::move(plan));
        }
    } catch (const tensor::TensorError&) {
        return nullptr;
    }
    s->reserve(s->length + std::max<std::int64_t>(room, 1));
    const std::size_t item = s->cacheItem();
    for (std::size_t i = 0; i < s->layers.size(); ++i) {
        const array keys = tensor::contiguous(promptCache[i].first);
        const array values = tensor::contiguous(promptCache[i].second);
        const std::size_t headBytes = static_cast<std::size_t>(s->length * s->headDim) * item;
        for (std::int64_t h = 0; h < s->kvHeads; ++h) {
            std::memcpy(s->keysOf(s->layers[i], h),
                        keys.data<std::byte>() + static_cast<std::size_t>(h) * headBytes,
                        headBytes);
            std::memcpy(s->valuesOf(s->layers[i], h),
                        values.data<std::byte>() + static_cast<std::size_t>(h) * headBytes,
                        headBytes);
        }
    }
    const auto size = [](std::int64_t n) { return static_cast<std::size_t>(n); };
    s->residual.resize(size(s->hidden));
    s->normed.resize(size(s->hidden));
    s->finalHidden.resize(size(s->hidden));
    s->projected.resize(size(s->hidden));
    s->qkv.resize(size((s->heads + 2 * s->kvHeads) * s->headDim));
    s->attended.resize(size(s->heads * s->headDim));
    s->gateUp.resize(size(2 * s->intermediate));
    s->logits.resize(size(s->vocab));
    s->narrow.resize(size(std::max(s->vocab, s->hidden) * 4));
    s->winners.resize(size((s->vocab + kHeadMultiple - 1) / kHeadMultiple));
    // Every buffer a step fills takes its largest size now, so that no step allocates.
    s->rotation.set(s->headDim, s->ropeBase, s->length);
    const std::vector<float> zeros(
        size(std::max({s->intermediate, s->heads * s->headDim, s->hidden})));
    const State::Layer& layer = s->layers.front(); // every layer has the same widths
    for (const PackedMatrix* m : {&layer.qkv, &layer.o, &layer.gateUp, &layer.down,
                                  static_cast<const PackedMatrix*>(&s->embed)})
        s->prepare(zeros.data(), m->in, *m);
    for (const State::Layer& each : s->layers)
        s->reservePieces(each);
    return std::unique_ptr<GreedyDecodeSession>(new GreedyDecodeSession(std::move(s)));
}

GreedyDecodeSession::GreedyDecodeSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

GreedyDecodeSession::~GreedyDecodeSession() = default;

std::int32_t GreedyDecodeSession::step(std::int32_t token) {
    State& s = *state_;
    if (token < 0 || token >= s.vocab) {
        throw std::out_of_range("Token " + std::to_string(token) + " is outside a table of " +
                                std::to_string(s.vocab));
    }
    if (s.length == s.capacity)
        s.reserve(2 * s.capacity);
    const std::int64_t position = s.length;
    s.rotation.set(s.headDim, s.ropeBase, position);
    tensor::run_team([&](tensor::Team& team) { s.run(team, token, position); });
    ++s.length;
    return s.best;
}

std::int64_t GreedyDecodeSession::positions() const noexcept {
    return state_->length;
}

std::span<const float> GreedyDecodeSession::logits() const noexcept {
    return state_->logits;
}

std::span<const float> GreedyDecodeSession::hidden() const noexcept {
    return state_->finalHidden;
}

KVCache GreedyDecodeSession::cache() const {
    const State& s = *state_;
    const tensor::Shape shape{1, s.kvHeads, s.length, s.headDim};
    const tensor::Strides strides{s.kvHeads * s.capacity * s.headDim, s.capacity * s.headDim,
                                  s.headDim, 1};
    KVCache cache;
    for (const State::Layer& layer : s.layers) {
        cache.emplace_back(array::view(layer.keys, shape, strides, 0, s.cacheType),
                           array::view(layer.values, shape, strides, 0, s.cacheType));
    }
    return cache;
}

} // namespace vell
