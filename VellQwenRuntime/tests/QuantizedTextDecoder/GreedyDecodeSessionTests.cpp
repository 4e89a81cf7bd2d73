#include "VellQwenRuntime/QuantizedTextDecoder/GreedyDecodeSession.hpp"

#include "VellQwenRuntime/testing/TinyDecoder.hpp"
#include "VellTensor/Ops/Kernels.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace vell {
namespace {

using tensor::array;

array idsArray(const std::vector<std::int32_t>& ids) {
    return array::from_vector(ids, {1, static_cast<std::int64_t>(ids.size())});
}

std::vector<float> floats(const array& a) {
    return tensor::astype(a, tensor::float32).to_vector<float>();
}

// Restores the pool's thread count and the kernels' vector width when a case ends.
struct KernelSettings {
    ~KernelSettings() {
        tensor::set_num_threads(1 << 20);
        tensor::detail::limit_vector_width(512);
    }
};

// The session's steps against the decoder's own call, head and argmax, step by step: the same
// hidden state, logits, token and cache, bit for bit, for every quantisation the decoder takes,
// on every kernel width and with one thread, two or the whole pool (teams no larger than the
// key/value heads take each head's projection rows and its attention as one piece; larger ones
// share the projection out first). The session starts with room for two positions, so it also
// grows its cache on the way.
TEST(GreedyDecodeSessionTests, StepsGiveExactlyTheDecodersOwnResults) {
    struct Case {
        std::int64_t bits, groupSize, hidden;
        tensor::Dtype scalesType;
    };
    const Case cases[] = {
        {4, 32, 256, tensor::bfloat16},  {4, 64, 256, tensor::float32},
        {4, 128, 256, tensor::bfloat16}, {8, 32, 256, tensor::bfloat16},
        {8, 64, 256, tensor::float16},   {8, 128, 128, tensor::bfloat16},
        {8, 64, 64, tensor::bfloat16},   {3, 64, 128, tensor::bfloat16},
        {6, 32, 64, tensor::float32},
    };
    const KernelSettings restore;
    for (const auto& c : cases) {
        TextDecoderConfig config = testing::tinyDecoderConfig(2);
        config.bits = c.bits;
        config.groupSize = c.groupSize;
        config.hiddenSize = c.hidden;
        config.intermediateSize = 2 * c.hidden;
        config.headDim = c.hidden / config.numHeads;
        config.vocabSize = 2500; // the head in several pieces, the last one short
        const auto model = testing::loadedTinyDecoder(config, c.scalesType);
        ASSERT_TRUE(model->projectionsJoined());
        for (const int width : {512, 256, 0}) {
            for (const int threads : {1, 2, 1 << 20}) {
                SCOPED_TRACE(::testing::Message()
                             << c.bits << " bits, groups of " << c.groupSize << ", " << c.hidden
                             << " wide, " << tensor::name_of(c.scalesType) << ", kernels " << width
                             << ", threads " << threads);
                tensor::detail::limit_vector_width(width);
                tensor::set_num_threads(threads);
                auto [prompt, cache] = (*model)(idsArray({5, 17, 300}));
                std::int32_t token =
                    tensor::argmax(model->embedTokens->asLinear(tensor::slice(prompt, 1, 2, 3)))
                        .item<std::int32_t>();
                const auto session = GreedyDecodeSession::start(*model, cache, 2);
                ASSERT_TRUE(session);
                for (int step = 0; step < 5; ++step) {
                    auto [hidden, next] =
                        (*model)(idsArray({token}), std::nullopt, std::nullopt, cache);
                    const array logits = model->embedTokens->asLinear(hidden);
                    const auto expected = tensor::argmax(logits).item<std::int32_t>();
                    const std::int32_t chosen = session->step(token);
                    EXPECT_EQ(
                        std::vector<float>(session->hidden().begin(), session->hidden().end()),
                        floats(hidden))
                        << "step " << step;
                    EXPECT_EQ(
                        std::vector<float>(session->logits().begin(), session->logits().end()),
                        floats(logits))
                        << "step " << step;
                    ASSERT_EQ(chosen, expected) << "step " << step;
                    cache = std::move(next);
                    token = expected;
                }
                const KVCache held = session->cache();
                ASSERT_EQ(held.size(), cache.size());
                EXPECT_EQ(session->positions(), 8);
                for (std::size_t layer = 0; layer < held.size(); ++layer) {
                    EXPECT_EQ(held[layer].first.shape(), cache[layer].first.shape());
                    EXPECT_EQ(floats(held[layer].first), floats(cache[layer].first));
                    EXPECT_EQ(floats(held[layer].second), floats(cache[layer].second));
                }
            }
        }
    }
}

TEST(GreedyDecodeSessionTests, DecodersItCannotRunAndTokensOutsideTheTableAreRefused) {
    TextDecoderConfig config = testing::tinyDecoderConfig(1);
    config.vocabSize = 512;
    const auto model = testing::loadedTinyDecoder(config, tensor::bfloat16);
    const KVCache cache = (*model)(idsArray({1, 2})).second;
    EXPECT_FALSE(GreedyDecodeSession::start(*model, {}, 4));

    const auto session = GreedyDecodeSession::start(*model, cache, 4);
    ASSERT_TRUE(session);
    EXPECT_THROW(session->step(512), std::out_of_range);
    EXPECT_THROW(session->step(-1), std::out_of_range);
    EXPECT_EQ(session->positions(), 2);

    // Weights given to a layer after the join leave its projections apart.
    array weight = *model->layers.front()->selfAttn->qProj->parameter("weight");
    array copy = array::empty(weight.shape(), weight.dtype());
    std::memcpy(copy.data<std::byte>(), weight.data<std::byte>(), weight.nbytes());
    model->layers.front()->selfAttn->qProj->update({{"weight", copy}});
    EXPECT_FALSE(GreedyDecodeSession::start(*model, cache, 4));
}

} // namespace
} // namespace vell
