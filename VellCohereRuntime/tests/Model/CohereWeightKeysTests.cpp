#include "VellCohereRuntime/Model/CohereWeightKeys.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

namespace ts = vell::tensor;

TEST(CohereWeightKeys, MapsSourceNamesAndLayouts) {
    struct Row {
        std::string source;
        ts::Shape in;
        std::optional<std::string> stored;
        ts::Shape out;
    };
    const Row rows[] = {
        {"encoder.pre_encode.conv.0.weight",
         {256, 1, 3, 3},
         "encoder.subsampling.conv0.weight",
         {256, 3, 3, 1}},
        {"encoder.pre_encode.conv.3.weight",
         {8, 8, 1, 1},
         "encoder.subsampling.conv3.weight",
         {8, 1, 1, 8}},
        {"encoder.subsampling.conv3.weight",
         {8, 1, 1, 8},
         "encoder.subsampling.conv3.weight",
         {8, 1, 1, 8}},
        {"encoder.subsampling.conv0.weight",
         {256, 3, 3, 1},
         "encoder.subsampling.conv0.weight",
         {256, 3, 3, 1}},
        {"encoder.pre_encode.out.weight", {12, 40}, "encoder.subsampling.out.weight", {12, 40}},
        {"encoder.layers.5.self_attn.linear_out.bias",
         {12},
         "encoder.layers.5.self_attn.out_proj.bias",
         {12}},
        {"encoder.layers.5.self_attn.linear_pos.weight",
         {12, 12},
         "encoder.layers.5.self_attn.pos_proj.weight",
         {12, 12}},
        {"encoder.layers.5.conv.pointwise_conv1.weight",
         {24, 12, 1},
         "encoder.layers.5.conv.pointwise_conv1.weight",
         {24, 1, 12}},
        {"encoder.layers.5.conv.depthwise_conv.weight",
         {12, 1, 9},
         "encoder.layers.5.conv.depthwise_conv.weight",
         {12, 9, 1}},
        {"encoder.layers.5.conv.depthwise_conv.weight",
         {12, 9, 1},
         "encoder.layers.5.conv.depthwise_conv.weight",
         {12, 9, 1}},
        {"encoder.layers.5.conv.batch_norm.num_batches_tracked", {}, std::nullopt, {}},
        {"encoder_decoder_proj.weight", {10, 12}, "bridge_proj.weight", {10, 12}},
        {"log_softmax.mlp.layer0.bias", {30}, "lm_head.bias", {30}},
        {"transf_decoder._embedding.token_embedding.weight",
         {30, 10},
         "decoder.embedding.token_embedding.weight",
         {30, 10}},
        {"transf_decoder._embedding.position_embedding.pos_enc", {40, 10}, std::nullopt, {}},
        {"transf_decoder._decoder.layers.0.first_sub_layer.out_projection.weight",
         {10, 10},
         "decoder.core.layers.0.first_sub_layer.out_proj.weight",
         {10, 10}},
        {"transf_decoder._decoder.final_layer_norm.weight",
         {10},
         "decoder.core.final_layer_norm.weight",
         {10}},
        {"preprocessor.featurizer.window", {400}, std::nullopt, {}},
        {"decoder.core.layers.0.first_sub_layer.qkv_proj.scales",
         {30, 1},
         "decoder.core.layers.0.first_sub_layer.qkv_proj.scales",
         {30, 1}},
    };
    for (const auto& row : rows) {
        const auto out = normalizeCohereWeightKeys({{row.source, ts::zeros(row.in)}});
        if (!row.stored) {
            EXPECT_TRUE(out.empty()) << row.source;
            continue;
        }
        ASSERT_EQ(out.size(), 1u) << row.source;
        ASSERT_TRUE(out.contains(*row.stored)) << row.source << " → " << out.begin()->first;
        EXPECT_EQ(out.at(*row.stored).shape(), row.out) << row.source;
    }
}

TEST(CohereWeightKeys, FusesQueryKeyValueRowsInOrder) {
    const auto part = [](float v) { return ts::full({2, 3}, v); };
    const auto out = normalizeCohereWeightKeys({
        {"encoder.layers.5.self_attn.linear_q.weight", part(1)},
        {"encoder.layers.5.self_attn.linear_k.weight", part(2)},
        {"encoder.layers.5.self_attn.linear_v.weight", part(3)},
        {"transf_decoder._decoder.layers.1.second_sub_layer.query_net.bias", ts::full({2}, 4)},
        {"transf_decoder._decoder.layers.1.second_sub_layer.key_net.bias", ts::full({2}, 5)},
    });
    ASSERT_EQ(out.size(), 1u); // the decoder group lacks its value part and is dropped
    const auto fused = out.at("encoder.layers.5.self_attn.qkv_proj.weight");
    EXPECT_EQ(fused.shape(), (ts::Shape{6, 3}));
    EXPECT_EQ(fused.to_vector<float>(),
              (std::vector<float>{1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
}

TEST(CohereWeightKeys, SplitsNamesAtTheFirstAcceptedMarker) {
    using Split = std::optional<std::tuple<std::string, std::string, std::string>>;
    const std::pair<std::string, Split> rows[] = {
        {"encoder.layers.0.self_attn.linear_q.weight",
         std::tuple{"encoder.layers.0.self_attn", "q", "weight"}},
        {"transf_decoder._decoder.layers.2.second_sub_layer.value_net.bias",
         std::tuple{"transf_decoder._decoder.layers.2.second_sub_layer", "v", "bias"}},
        {"x.linear_k.scales", std::tuple{"x", "k", "scales"}},
        {"x.linear_q.other", std::nullopt},
        {"x.linear_qq.weight", std::nullopt},
    };
    for (const auto& [name, expected] : rows) {
        EXPECT_EQ(qkvPart(name), expected) << name;
    }
    EXPECT_EQ(mapCohereWeightName("encoder.layers.1.self_attn.linear_out.weight"),
              "encoder.layers.1.self_attn.out_proj.weight");
    EXPECT_EQ(
        mapCohereWeightName("transf_decoder.decoder.layers.0.second_sub_layer.out_projection.bias"),
        "decoder.core.layers.0.second_sub_layer.out_proj.bias");
}

} // namespace
} // namespace vell
